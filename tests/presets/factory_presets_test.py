"""The factory bank, listened to by numbers: every preset renders the demo without clipping, at an
output level within 3 dB of the default preset's, and sounds clearly different from the presets
beside it in the bank. The same preset reaches the same sound through every form a host loads:
the preset file in vexo-render, the VST3 preset file in the VST3 and the LV2 preset in the LV2,
which lilv lists by name as hosts do.

Colour difference is a level-independent spectral distance: the demo's average spectrum in
third-octave bands from 40 Hz to 16 kHz (Welch, both channels summed), in dB; the two presets'
band levels are subtracted, the mean difference (their level difference) taken out, and the RMS
of what remains is the distance. Neighbours must be at least 1.5 dB apart: a tilt or a dip of that
size over the band is plainly audible.

Usage: factory_presets_test.py VEXO_RENDER VEXO_HOST VST3_BUNDLE LV2_BUNDLE FACTORY_DIR LV2INFO LV2_URI
"""

import os
import subprocess
import sys
import tempfile

import numpy as np
import soundfile
from scipy import signal

LEVEL_TOLERANCE_DB = 3.0
NEIGHBOUR_DISTANCE_DB = 1.5
HOST_TOLERANCE = 1e-6
BANDS = 1000.0 * 2.0 ** (np.arange(-16, 15) / 3.0)
MEASURED = (BANDS >= 40) & (BANDS <= 16000)

failures = []


def check(condition, message):
    print(("ok: " if condition else "FAILED: ") + message)
    if not condition:
        failures.append(message)


def band_levels(audio, rate):
    f, power = signal.welch(audio.sum(axis=1), rate, nperseg=8192)
    energy = [power[(f >= c / 2 ** (1 / 6)) & (f < c * 2 ** (1 / 6))].sum() for c in BANDS]
    return 10 * np.log10(np.asarray(energy) + 1e-20)


def distance(a, b):
    difference = (a - b)[MEASURED]
    return float(np.sqrt(np.mean((difference - difference.mean()) ** 2)))


def db(value):
    return 20 * np.log10(max(value, 1e-10))


def main():
    vexo_render, vexo_host, vst3, lv2, factory, lv2info, uri = sys.argv[1:8]
    with open(os.path.join(factory, "bank.txt")) as f:
        names = [line.strip() for line in f if line.strip()]
    check(len(names) >= 10, f"the bank holds {len(names)} presets")

    with tempfile.TemporaryDirectory() as root:
        env = dict(os.environ, HOME=root, XDG_CONFIG_HOME=os.path.join(root, ".config"))

        def run(*args, **kwargs):
            result = subprocess.run(args, cwd=root, env=dict(env, **kwargs), capture_output=True, text=True, timeout=600)
            if result.returncode != 0:
                check(False, f"{' '.join(args)} ran ({result.returncode}): {result.stdout}{result.stderr}")
            return result

        run(vexo_render, "-o", "default.wav", "-q")
        default, rate = soundfile.read(os.path.join(root, "default.wav"), always_2d=True)
        default_rms = db(np.sqrt(np.mean(default ** 2)))
        print(f"Default: RMS {default_rms:.2f} dBFS, peak {db(np.abs(default).max()):.2f} dBFS")

        listed = run(lv2info, uri, LV2_PATH=os.path.dirname(lv2)).stdout
        levels = []
        for name in names:
            run(vexo_render, "--preset", os.path.join(factory, "rcp", f"{name}.rcp"), "-o", "preset.wav", "-q")
            audio, _ = soundfile.read(os.path.join(root, "preset.wav"), always_2d=True)
            rms, peak = db(np.sqrt(np.mean(audio ** 2))), db(np.abs(audio).max())
            levels.append(band_levels(audio, rate))
            check(peak < 0.0, f"{name}: peak {peak:.2f} dBFS, no clipping")
            check(abs(rms - default_rms) <= LEVEL_TOLERANCE_DB,
                  f"{name}: RMS {rms:.2f} dBFS, {rms - default_rms:+.2f} dB from Default")

            run(vexo_host, "vst3", vst3, "--render", "default-dry.wav", "vst3.wav",
                "--preset", os.path.join(factory, "vst3", f"{name}.vstpreset"))
            run(vexo_host, "lv2", lv2, "--render", "default-dry.wav", "lv2.wav", "--preset", name, LV2_PATH=os.path.dirname(lv2))
            for host in ("vst3", "lv2"):
                path = os.path.join(root, f"{host}.wav")
                hosted = soundfile.read(path, always_2d=True)[0] if os.path.exists(path) else np.zeros(0)
                same = hosted.shape == audio.shape and np.abs(hosted - audio).max() <= HOST_TOLERANCE
                check(same, f"{name}: the {host.upper()} with its {host.upper()} preset sounds as the preset file does")
                if os.path.exists(path):
                    os.remove(path)
            check(f"{name}" in listed, f"{name}: lilv lists the LV2 preset")

        for (a, la), (b, lb) in zip(zip(names, levels), zip(names[1:], levels[1:])):
            d = distance(la, lb)
            check(d >= NEIGHBOUR_DISTANCE_DB, f"{a} | {b}: spectral distance {d:.2f} dB")

    print(f"{len(failures)} failed" if failures else "every factory preset is level, clean and distinct")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
