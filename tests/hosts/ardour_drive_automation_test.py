"""Drive automated in a real DAW session, headless: Ardour 7 with Vexo on a stereo track.

With AutoGain off, the gain after the machine model undoes the drive, so the level a listener hears
stays where it was when Drive moves. The session is made as in ardour_session_test.py (its take
the dry demo of vexo-render, distrukt at the host rate, AutoGain off), then given automation of
Drive: at its minimum until 3 s, then at its maximum, at once (two points one sample apart) and,
in a second export, along a 1 s ramp. Ardour's exporter renders each, and the export is measured
against vexo-render's steady renders of the same material at both ends of the move:

- no 50 ms window (RMS of both channels) is more than 1 dB louder than the louder of the two
  references in the same window, and no sample is more than 1 dB above the higher of their peaks;
- the automation did play: before the move the export sounds like the minimum drive, half a
  second after it ends like the maximum drive, and its level there is within 1 dB of that
  reference's. The two drives have about the same level (that is the compensation), so it is their
  sound, sample by sample, that tells them apart.

Ardour compensates the plug-in's 2-sample latency: the export plays vexo-render's output that many
samples earlier. A fresh instance fades in: the comparison starts after 1.5 s, as in
ardour_session_test.py.

Usage: ardour_drive_automation_test.py VEXO_RENDER SESSION_SCRIPT vst3|lv2 BUNDLE
"""

import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

import ardour_session_test as session

RATE = session.RATE
MINIMUM_DRIVE, MAXIMUM_DRIVE = session.DRIVE_RANGE[:2]
DISTRUKT_AT_HOST_RATE = 1.0
MOVE_SECONDS = 3.0
# Moves as they are written into the session: how long each takes to reach the maximum.
MOVES = {"jump": 0.0, "1 s ramp": 1.0}

WINDOW_SECONDS = 0.05
ALLOWED_RISE_DB = 1.0
ALLOWED_PEAK_EXCESS_DB = 1.0
# After the move has ended the model's memory of the lower drive has faded by then.
SETTLE_AFTER_MOVE_SECONDS = 0.5
LEVEL_MATCH_DB = 1.0
# The export's relative RMS difference from the reference of the drive it plays must be this much
# below its difference from the other drive's. The two drives differ by about -43 dB (relative RMS)
# on the demo; an export agrees with vexo-render to about -65 dB.
SOUND_MARGIN_DB = 10.0


def ardour_drive(plain, vst3):
    """Drive as Ardour's automation holds it: normalised for the VST3, plain for the LV2."""
    start, end, skew = session.DRIVE_RANGE
    return ((plain - start) / (end - start)) ** skew if vst3 else plain


def short_term_levels(audio):
    """RMS of both channels over consecutive 50 ms windows, in dB."""
    window = int(WINDOW_SECONDS * RATE)
    count = len(audio) // window
    power = np.mean(audio[:count * window].reshape(count, window, -1) ** 2, axis=(1, 2))
    return 10 * np.log10(power + 1e-20)


def level_db(audio):
    return 10 * np.log10(np.mean(audio ** 2) + 1e-20)


def difference_db(audio, reference):
    return level_db(audio - reference) - level_db(reference)


def check_move(what, exported, at_minimum, at_maximum, move_seconds):
    """Measures an export of the move against the steady references (all three lined up)."""
    start = int(session.SETTLED_SECONDS * RATE)
    # The windows start at the comparison's start, so the move begins on a window's edge.
    exported, at_minimum, at_maximum = exported[start:], at_minimum[start:], at_maximum[start:]

    levels = short_term_levels(exported)
    louder = np.maximum(short_term_levels(at_minimum), short_term_levels(at_maximum))
    rises = levels - louder
    worst = int(np.argmax(rises))
    worst_seconds = session.SETTLED_SECONDS + worst * WINDOW_SECONDS

    reference_peak = max(np.abs(at_minimum).max(), np.abs(at_maximum).max())
    peak_excess = 20 * np.log10(np.abs(exported).max() / reference_peak)

    before = slice(0, int((MOVE_SECONDS - session.SETTLED_SECONDS) * RATE))
    after = slice(int((MOVE_SECONDS + move_seconds + SETTLE_AFTER_MOVE_SECONDS - session.SETTLED_SECONDS) * RATE), None)
    before_from = {"minimum": difference_db(exported[before], at_minimum[before]),
                   "maximum": difference_db(exported[before], at_maximum[before])}
    after_from = {"minimum": difference_db(exported[after], at_minimum[after]),
                  "maximum": difference_db(exported[after], at_maximum[after])}
    level_after = level_db(exported[after]) - level_db(at_maximum[after])

    print(f"{what}: worst short-term rise {rises[worst]:+.3f} dB (50 ms window at {worst_seconds:.2f} s) "
          f"over the louder steady drive; peak {peak_excess:+.3f} dB against the higher steady peak")
    print(f"{what}: before the move the export differs from the minimum drive by {before_from['minimum']:.1f} dB, "
          f"from the maximum by {before_from['maximum']:.1f} dB; after it from the maximum by "
          f"{after_from['maximum']:.1f} dB, from the minimum by {after_from['minimum']:.1f} dB "
          f"(relative RMS); level after it {level_after:+.2f} dB against the maximum drive's")

    failures = []
    if rises[worst] > ALLOWED_RISE_DB:
        failures.append(f"the level rises {rises[worst]:.2f} dB above both steady drives at {worst_seconds:.2f} s")
    if peak_excess > ALLOWED_PEAK_EXCESS_DB:
        failures.append(f"the peak is {peak_excess:.2f} dB above both steady drives'")
    if before_from["minimum"] > before_from["maximum"] - SOUND_MARGIN_DB:
        failures.append("before the move the export does not sound like the minimum drive")
    if after_from["maximum"] > after_from["minimum"] - SOUND_MARGIN_DB:
        failures.append("after the move the export does not sound like the maximum drive: the automation did not play")
    if abs(level_after) > LEVEL_MATCH_DB:
        failures.append(f"after the move the level is {level_after:+.2f} dB from the maximum drive's")
    for failure in failures:
        print(f"FAILED: {what}: {failure}")
    return len(failures)


def main():
    vexo_render, script, plugin_format, bundle = sys.argv[1:5]
    bundle = os.path.abspath(bundle)
    root = tempfile.mkdtemp(prefix="vexo-ardour-drive-")
    env = session.host_environment(root, bundle)
    session_dir, name = os.path.join(root, "session"), "vexo"
    created_dir = os.path.join(root, "created")
    vst3 = plugin_format == "vst3"
    start_state = {"driveKnob": MINIMUM_DRIVE, "distruktSlider": DISTRUKT_AT_HOST_RATE}

    try:
        demo_path = os.path.join(root, "demo.wav")
        subprocess.run([vexo_render, "--rate", str(RATE), "-q", "-o", demo_path], env=env, check=True, timeout=600)
        dry_path = os.path.join(root, "demo-dry.wav")
        _, dry = session.read(dry_path)

        references = {}
        for drive in (MINIMUM_DRIVE, MAXIMUM_DRIVE):
            path = os.path.join(root, f"drive-{drive}.wav")
            subprocess.run([vexo_render, dry_path, "-o", path, "-q", "--set", f"driveKnob={drive}",
                            "--set", f"distruktSlider={DISTRUKT_AT_HOST_RATE}"], env=env, check=True, timeout=600)
            # Lined up with the export, which plays the plug-in's output its latency earlier.
            references[drive] = session.read(path)[1][session.LATENCY_SAMPLES:]

        if vst3:
            session.install_vst3(bundle, env)

        take_length = session.create_session(script, plugin_format, session_dir, name, dry,
                                             session.ardour_settings(start_state) if vst3 else [], env)
        shutil.copytree(session_dir, created_dir, symlinks=True)

        move_sample = int(MOVE_SECONDS * RATE)
        failures = 0
        for what, move_seconds in MOVES.items():
            ramp_samples = int(move_seconds * RATE)
            expected_points = [(0, MINIMUM_DRIVE), (move_sample, MINIMUM_DRIVE),
                               (move_sample + max(1, ramp_samples), MAXIMUM_DRIVE)]

            def automate_command():
                # Each attempt starts again from the session as it was made.
                shutil.rmtree(session_dir, ignore_errors=True)
                shutil.copytree(created_dir, session_dir, symlinks=True)
                return ["ardour7-lua", script, "automate", session_dir, name, plugin_format, str(move_sample),
                        f"{ardour_drive(MINIMUM_DRIVE, vst3):.9f}", f"{ardour_drive(MAXIMUM_DRIVE, vst3):.9f}",
                        str(ramp_samples)]

            stdout = session.attempt(f"automating Drive ({what})", automate_command, env,
                                     lambda out: out.rstrip().endswith("done"))
            points = [line.split()[1:] for line in stdout.splitlines() if line.startswith("point ")]
            written = [(int(sample), float(value)) for sample, value in points]
            wanted = [(sample, ardour_drive(drive, vst3)) for sample, drive in expected_points]
            # Points the list cannot hold where asked (a list in musical time holds them to a tick)
            # would make another move.
            if len(written) != len(wanted) or any(ws != s or abs(wv - v) > 1e-4
                                                  for (ws, wv), (s, v) in zip(written, wanted)):
                raise session.Failure(f"the session holds the Drive automation {written}, not {wanted}")

            if not vst3:
                session.write_lv2_state(session_dir, name, start_state)

            exported = session.export_session(session_dir, name, os.path.join(root, "export.wav"), take_length, env)
            length = min(len(references[MINIMUM_DRIVE]), len(references[MAXIMUM_DRIVE]))
            failures += check_move(f"{plugin_format}, Drive {what} from minimum to maximum at {MOVE_SECONDS} s",
                                   exported[:length], references[MINIMUM_DRIVE][:length],
                                   references[MAXIMUM_DRIVE][:length], move_seconds)
    except (session.Failure, subprocess.SubprocessError) as error:
        print(f"FAILED: {error}")
        failures = 1
    finally:
        shutil.rmtree(root, ignore_errors=True)

    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
