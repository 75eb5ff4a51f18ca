"""The same processor through three hosts: vexo-render, and the built VST3 and LV2 bundles loaded
by vexo-host. For each case the demo is rendered by vexo-render, then its dry file goes through
both bundles at the same block size and settings; all three outputs must agree within 1e-6.

Usage: compare_hosts.py VEXO_RENDER VEXO_HOST VST3_BUNDLE LV2_BUNDLE
"""

import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile

TOLERANCE = 1e-6

CASES = [
    ("defaults, 512-sample blocks", "48000", 512, []),
    ("every parameter moved, 256-sample blocks", "48000", 256,
     ["driveKnob=0.55", "distruktSlider=0.3", "intrimKnob=2.5", "outtrimKnob=-1.5", "drymixKnob=75",
      "lpKnob=8000", "hpKnob=90", "autoGainButton=1", "monoButton=0"]),
    ("44.1 kHz, 1000-sample blocks", "44100", 1000, ["driveKnob=0.8", "distruktSlider=0.6"]),
]


def read(path):
    rate, data = wavfile.read(path)
    return rate, data.astype(np.float64).reshape(len(data), -1)


def main():
    vexo_render, vexo_host, vst3, lv2 = sys.argv[1:5]
    root = tempfile.mkdtemp(prefix="vexo-hosts-")
    env = dict(os.environ, HOME=root, XDG_CONFIG_HOME=os.path.join(root, ".config"))
    failures = 0

    def run(*args):
        result = subprocess.run(args, cwd=root, env=env, capture_output=True, text=True, timeout=600)
        if result.returncode != 0:
            raise RuntimeError(f"{' '.join(args)} failed ({result.returncode}):\n{result.stdout}{result.stderr}")

    try:
        for label, rate, block, settings in CASES:
            sets = [arg for setting in settings for arg in ("--set", setting)]
            run(vexo_render, "--rate", rate, "--block", str(block), "-o", "render.wav", "-q", *sets)
            run(vexo_host, "vst3", vst3, "--render", "render-dry.wav", "vst3.wav", "--block", str(block), *sets)
            run(vexo_host, "lv2", lv2, "--render", "render-dry.wav", "lv2.wav", "--block", str(block), *sets)

            _, dry = read(os.path.join(root, "render-dry.wav"))
            reference_rate, reference = read(os.path.join(root, "render.wav"))
            processed = np.abs(reference - dry).max()
            print(f"{label}: vexo-render output differs from the dry demo by up to {processed:.3g}")
            if processed < 1e-3:
                print("  FAILED: the render left the demo unprocessed")
                failures += 1

            for host in ("vst3", "lv2"):
                host_rate, output = read(os.path.join(root, f"{host}.wav"))
                if host_rate != reference_rate or output.shape != reference.shape:
                    print(f"  FAILED: {host} wrote {output.shape} at {host_rate} Hz, "
                          f"vexo-render {reference.shape} at {reference_rate} Hz")
                    failures += 1
                    continue
                difference = np.abs(output - reference)
                worst = np.unravel_index(np.argmax(difference), difference.shape)
                ok = difference.max() <= TOLERANCE
                print(f"  {host}: largest difference {difference.max():.3g} at sample {worst[0]}, channel {worst[1]} "
                      f"({output[worst]:.9g} against {reference[worst]:.9g}) {'ok' if ok else 'FAILED'}")
                failures += 0 if ok else 1
    finally:
        shutil.rmtree(root, ignore_errors=True)

    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
