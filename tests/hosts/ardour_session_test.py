"""Vexo in a real DAW session, headless: Ardour 7 with Vexo on a stereo track.

ardour_session.lua makes the session and records a take, whose files are then replaced by the
dry demo of vexo-render. Drive and distrukt are set through Ardour's parameter controls (VST3) or
through the plug-in's saved state in the session (LV2: the framework's LV2 wrapper publishes its
parameters as LV2 properties, which Ardour 7.3's controls do not reach). Ardour's exporter then
opens the saved session and renders it, and its output must agree with vexo-render's. The session
is then reopened (the parameters must have come back), given other values of both, saved and
reopened again (those must have come back). With the LV2, the session is then given a state that
carries a user's model document, and the document's file is deleted: the export must agree with
vexo-render playing that state, and the session, reopened and saved, must still carry the model.

The sound is compared with distrukt at the host rate. Below it, the sample reducer holds samples
on a grid counted from when its rate was set, and how much silence Ardour's instance has run
before the export starts varies from run to run: the grid, and so the sound, cannot be lined up
with another instance's. distrukt's recall is checked at a reduced rate.

Ardour's exporter hangs or aborts in a few percent of runs, with any session (more often on a
loaded machine): every run of an Ardour tool is bounded by a timeout, and the test fails only
when none of several attempts completes. An attempt completes when the tool exits cleanly and
its result is whole (an aborted export can leave a full-length file behind).

Usage: ardour_session_test.py VEXO_RENDER SESSION_SCRIPT vst3|lv2 BUNDLE
"""

import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

import numpy as np
from scipy.io import wavfile

import vexo_state

RATE = 48000
SOUND = {"driveKnob": 0.55, "distruktSlider": 1.0}
RECALL = {"driveKnob": 0.8, "distruktSlider": 0.3}
DRIVE_RANGE = (0.15, 1.0, 0.3)  # start, end, skew
LV2_URI = "https://marrowtone.example/plugins/vexo"
SCANNER = "/usr/lib/ardour7/ardour-vst3-scanner"

# Both gains ramp from the start of Ardour's instance (vexo-render's instance may not), and the
# model's memory of that start fades: compare after it.
SETTLED_SECONDS = 1.5
# Relative RMS difference allowed after that: measured about -65 dB; a wrong parameter, a
# missing plug-in or a misaligned render is far above it.
AGREEMENT_DB = -50.0
LATENCY_SAMPLES = 2
MAX_LAG = 16
# A user's model must be heard: the export with one differs from the built-in machine's render by
# more than this (measured -27 dB, where renders of the same model agree to -65 dB).
MODEL_CHANGE_DB = -40.0

# Measured on this two-core machine: a run takes 4 to 15 s (the take records 10 s in real time);
# exports aborted in 1 of 20 runs on a quiet machine and in up to 7 of 15 under a parallel build,
# and hung in about 1 of 20.
ATTEMPTS = 8
ARDOUR_TIMEOUT_SECONDS = 90


def ardour_values(plain):
    """Ardour's names and values of the VST3's parameters: normalised (distrukt's range is 0 to 1)."""
    start, end, skew = DRIVE_RANGE
    return {"Drive": ((plain["driveKnob"] - start) / (end - start)) ** skew, "distrukt": plain["distruktSlider"]}


def ardour_settings(plain):
    return [f"{key}={value:.9f}" for key, value in ardour_values(plain).items()]


class Failure(Exception):
    pass


def attempt(what, make_command, env, check_output):
    """Runs an Ardour tool up to ATTEMPTS times, each with a fresh command from make_command (which
    clears what an earlier attempt left); returns the output of the first complete run."""
    for number in range(1, ATTEMPTS + 1):
        try:
            result = subprocess.run(make_command(), env=env, capture_output=True, text=True,
                                    timeout=ARDOUR_TIMEOUT_SECONDS)
            complete = result.returncode == 0 and check_output(result.stdout)
            reason = f"exit code {result.returncode}"
            output = result.stdout + result.stderr
        except subprocess.TimeoutExpired as expired:
            complete, reason = False, f"no result after {ARDOUR_TIMEOUT_SECONDS} s"
            output = expired.stdout.decode(errors="replace") if expired.stdout else ""
        if complete:
            print(f"{what}: completed on attempt {number}")
            return result.stdout
        print(f"{what}: attempt {number} did not complete ({reason})")
        print("\n".join(output.splitlines()[-15:]))
    raise Failure(f"{what}: no attempt out of {ATTEMPTS} completed")


def read(path):
    rate, data = wavfile.read(path)
    return rate, data.astype(np.float64).reshape(len(data), -1)


def lv2_state_file(session_dir, name):
    """The state file that the session's LV2 Vexo was last saved to."""
    root = ElementTree.parse(os.path.join(session_dir, name + ".ardour")).getroot()
    for processor in root.iter("Processor"):
        if processor.get("unique-id") == LV2_URI:
            state_dir = processor.find("lv2").get("state-dir")
            return os.path.join(session_dir, "plugins", processor.get("id"), state_dir, "state.ttl")
    raise Failure("the saved session holds no LV2 Vexo")


def state_pattern():
    return re.compile(r'(<' + re.escape(LV2_URI) + r':StateString>\s*")([^"]*)(")')


def host_environment(root, bundle):
    """The environment of Ardour's tools: a home of the test's own under root, and the bundle's
    folder among the places where LV2 plug-ins are installed."""
    home = os.path.join(root, "home")
    os.makedirs(home)
    return dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                # Vexo among the LV2 plug-ins that a musician has installed.
                LV2_PATH=":".join([os.path.dirname(bundle), "/usr/lib/lv2", "/usr/local/lib/lv2"]))


def install_vst3(bundle, env):
    """Installs the VST3 where Linux hosts look for VST3 bundles; Ardour reads them from its
    scanner's cache, as after its own start-up scan."""
    installed = os.path.join(env["HOME"], ".vst3", os.path.basename(bundle))
    shutil.copytree(bundle, installed, symlinks=True)
    subprocess.run([SCANNER, installed], env=dict(env, LD_LIBRARY_PATH="/usr/lib/ardour7"),
                   check=True, capture_output=True, timeout=ARDOUR_TIMEOUT_SECONDS)


def create_session(script, plugin_format, session_dir, name, dry, settings, env):
    """Makes the session with Vexo given Ardour's settings, and its take the dry material padded
    with silence to the take's length; returns that length in samples."""
    seconds = math.ceil(len(dry) / RATE) + 1

    def create_command():
        shutil.rmtree(session_dir, ignore_errors=True)
        return ["ardour7-lua", script, "create", session_dir, name, plugin_format, str(seconds), *settings]

    stdout = attempt("creating the session", create_command, env,
                     lambda out: out.rstrip().endswith("done") and out.count("source ") == 2)
    sources = [line[len("source "):] for line in stdout.splitlines() if line.startswith("source ")]

    for channel, path in enumerate(sources):
        _, take = read(path)
        material = np.zeros(len(take), dtype=np.float32)
        material[:min(len(take), len(dry))] = dry[:len(take), channel]
        wavfile.write(path, RATE, material)
        take_length = len(take)
    return take_length


def export_session(session_dir, name, export_path, take_length, env):
    """Ardour's exporter's render of the saved session (stereo, the take's length)."""
    def export_command():
        if os.path.exists(export_path):
            os.remove(export_path)
        return ["ardour7-export", "-b", "float", "-o", export_path, session_dir, name]

    def exported(_):
        try:
            _, data = read(export_path)
        except (OSError, ValueError):
            return False
        return data.shape == (take_length, 2) and np.isfinite(data).all() and np.abs(data).max() < 16.0

    attempt("exporting", export_command, env, exported)
    return read(export_path)[1]


def main():
    vexo_render, script, plugin_format, bundle = sys.argv[1:5]
    bundle = os.path.abspath(bundle)
    root = tempfile.mkdtemp(prefix="vexo-ardour-")
    env = host_environment(root, bundle)
    session_dir, name = os.path.join(root, "session"), "vexo"
    vst3 = plugin_format == "vst3"

    try:
        reference_path = os.path.join(root, "render.wav")
        sets = [arg for pid, value in SOUND.items() for arg in ("--set", f"{pid}={value}")]
        subprocess.run([vexo_render, "--rate", str(RATE), "-q", "-o", reference_path, *sets],
                       env=env, check=True, timeout=600)
        _, reference = read(reference_path)
        _, dry = read(os.path.join(root, "render-dry.wav"))

        if vst3:
            install_vst3(bundle, env)

        take_length = create_session(script, plugin_format, session_dir, name, dry,
                                     ardour_settings(SOUND) if vst3 else [], env)

        if not vst3:
            write_lv2_state(session_dir, name, SOUND)

        exported_audio = export_session(session_dir, name, os.path.join(root, "export.wav"), take_length, env)
        failures = check_agreement(exported_audio, reference)

        def reopen(settings):
            return attempt("reopening the session", lambda: ["ardour7-lua", script, "inspect", session_dir, name, *settings],
                           env, lambda out: out.rstrip().endswith("done"))

        stdout = reopen(ardour_settings(RECALL) if vst3 else [])
        failures += check_parameters(vst3, stdout, session_dir, name, SOUND)

        if not vst3:
            write_lv2_state(session_dir, name, RECALL)

        stdout = reopen([])
        failures += check_parameters(vst3, stdout, session_dir, name, RECALL)

        if not vst3:
            failures += check_user_model(vexo_render, script, session_dir, name, root, take_length, reference, env, reopen)
    except (Failure, subprocess.SubprocessError) as error:
        print(f"FAILED: {error}")
        failures = 1
    finally:
        shutil.rmtree(root, ignore_errors=True)

    return 1 if failures else 0


def check_user_model(vexo_render, script, session_dir, name, root, take_length, built_in, env, reopen):
    """The session given a state carrying a user's model (the built-in 44.1 kHz voicing, saved as a
    user's document made at 48 kHz), its file deleted: exported, it plays that model as vexo-render
    does, and reopened and saved, it keeps it."""
    resources = os.path.join(os.path.dirname(os.path.abspath(script)), "..", "..", "resources")
    with open(os.path.join(resources, "S950_44.json")) as f:
        document = json.load(f)
    document["model_data"]["sample_rate"] = RATE
    document_bytes = json.dumps(document).encode()
    document_path, preset_path = os.path.join(root, "mine.json"), os.path.join(root, "mine.rcp")
    with open(document_path, "wb") as f:
        f.write(document_bytes)
    state = vexo_state.state_with_model(document_bytes, "Mine", RATE, parameters=SOUND)
    with open(preset_path, "wb") as f:
        f.write(state)

    model_render = os.path.join(root, "model-render.wav")
    subprocess.run([vexo_render, "--rate", str(RATE), "-q", "-o", model_render, "--preset", preset_path],
                   env=env, check=True, timeout=600)
    _, reference = read(model_render)

    write_lv2_state(session_dir, name, state=state)
    os.remove(document_path)

    exported = export_session(session_dir, name, os.path.join(root, "export-model.wav"), take_length, env)
    print("with the user's model saved in the session:")
    failures = check_agreement(exported, reference)
    change = relative_difference_db(exported, built_in, LATENCY_SAMPLES)
    print(f"the export against the built-in machine's render: {change:.1f} dB")
    if change < MODEL_CHANGE_DB:
        print(f"FAILED: the export sounds like the built-in machine (closer than {MODEL_CHANGE_DB} dB)")
        failures += 1

    reopen([])
    with open(lv2_state_file(session_dir, name)) as f:
        match = state_pattern().search(f.read())
    kept = vexo_state.user_model(vexo_state.state_bytes(match.group(2))) if match else None
    if kept != ("Mine", float(RATE), document_bytes):
        print(f"FAILED: the reopened session saved {'no model' if kept is None else kept[:2]}, not the one it held")
        failures += 1
    else:
        print("after reopening, the state the plug-in saved carries the model: ok")
    return failures


def write_lv2_state(session_dir, name, plain=None, state=None):
    """Gives the session's LV2 Vexo a saved state: the given parameter values, or the given state."""
    state_file = lv2_state_file(session_dir, name)
    wanted = vexo_state.state_string(state if state is not None else vexo_state.vexo_state(plain))
    with open(state_file) as f:
        text, count = state_pattern().subn(lambda m: m.group(1) + wanted + m.group(3), f.read())
    if count != 1:
        raise Failure(f"no Vexo state string in {state_file}")
    with open(state_file, "w") as f:
        f.write(text)


def check_parameters(vst3, stdout, session_dir, name, plain):
    if vst3:
        seen = dict(line[len("parameter "):].split("=", 1) for line in stdout.splitlines() if line.startswith("parameter "))
        expected = ardour_values(plain)
        source = "Ardour's VST3 parameters (normalised)"
    else:
        # Ardour 7.3 shows LV2 properties as 0: read the state the reopened plug-in saved instead.
        with open(lv2_state_file(session_dir, name)) as f:
            match = state_pattern().search(f.read())
        if match is None:
            print("FAILED: the reopened session saved no Vexo state")
            return 1
        if match.group(2) == vexo_state.state_string(vexo_state.vexo_state(plain)):
            print("FAILED: the session still holds the state written into it, not one the plug-in saved")
            return 1
        seen = vexo_state.parameter_values(vexo_state.state_bytes(match.group(2)))
        expected = plain
        source = "the LV2 state saved after reopening"

    failures = 0
    for key, value in expected.items():
        actual = float(seen.get(key, "nan"))
        ok = abs(actual - value) <= 1e-4
        print(f"after reopening, {source}: {key} = {actual:.6f}, set {value:.6f} {'ok' if ok else 'FAILED'}")
        failures += 0 if ok else 1
    return failures


def relative_difference_db(exported, reference, lag):
    """The RMS of the export against the reference, `lag` samples earlier, after the settling
    time, relative to the reference's."""
    start = int(SETTLED_SECONDS * RATE)
    end = len(reference) - MAX_LAG
    target = reference[start:end]
    candidate = exported[start - lag:end - lag]
    return 20 * np.log10(np.sqrt(np.mean((candidate - target) ** 2)) / np.sqrt(np.mean(target ** 2)))


def check_agreement(exported, reference):
    # vexo-render leaves its output where the processor puts it; a host that compensates the
    # reported latency plays the plug-in's output that many samples earlier.
    lags = {lag: relative_difference_db(exported, reference, lag) for lag in range(-MAX_LAG, MAX_LAG + 1)}
    best = min(lags, key=lags.get)
    aligned = lags[LATENCY_SAMPLES]
    print(f"export against vexo-render after {SETTLED_SECONDS} s: relative RMS difference {aligned:.1f} dB "
          f"with Ardour compensating {LATENCY_SAMPLES} samples of latency (best alignment: {best} samples, "
          f"{lags[best]:.1f} dB)")

    failures = 0
    if best != LATENCY_SAMPLES:
        print(f"FAILED: Ardour's render is best aligned {best} samples early, not by the reported latency")
        failures += 1
    if aligned > AGREEMENT_DB:
        print(f"FAILED: the export differs from vexo-render by more than {AGREEMENT_DB} dB")
        failures += 1
    return failures


if __name__ == "__main__":
    sys.exit(main())
