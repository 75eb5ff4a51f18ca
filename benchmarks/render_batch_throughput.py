"""Throughput of a vexo-render batch with 2 jobs against 1: a pack of short files made here is
rendered several times with each --jobs, and the median wall time gives files and audio seconds per
second. It runs the built binary, so it is a script rather than part of vexo-benchmarks.

Usage: /usr/bin/python3 benchmarks/render_batch_throughput.py build/vexo-render [FILES] [SECONDS] [RUNS]
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy.io import wavfile


def make_pack(root, files, seconds):
    rng = np.random.default_rng(1)
    for n in range(files):
        folder = os.path.join(root, f"set{n % 4}")
        os.makedirs(folder, exist_ok=True)
        audio = 0.3 * rng.standard_normal((int(48000 * seconds), 2))
        wavfile.write(os.path.join(folder, f"hit{n:03d}.wav"), 48000, (audio * 32767 * 0.5).astype(np.int16))


def main():
    binary = os.path.abspath(sys.argv[1])
    files = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 0.5
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5

    root = tempfile.mkdtemp(prefix="vexo-batch-bench-")
    try:
        pack = os.path.join(root, "pack")
        make_pack(pack, files, seconds)
        env = dict(os.environ, HOME=root, XDG_CONFIG_HOME=os.path.join(root, ".config"))
        print(f"{files} stereo files of {seconds} s at 48 kHz, median of {runs} runs, on {os.cpu_count()} cores")
        medians = {}
        for jobs in (1, 2):
            times = []
            for _ in range(runs):
                out = os.path.join(root, "out")
                shutil.rmtree(out, ignore_errors=True)
                start = time.perf_counter()
                subprocess.run([binary, pack, "-o", out, "--jobs", str(jobs), "-q"], env=env, check=True)
                times.append(time.perf_counter() - start)
            medians[jobs] = statistics.median(times)
            print(f"--jobs {jobs}: {medians[jobs]:.2f} s, {files / medians[jobs]:.1f} files/s, "
                  f"{files * seconds / medians[jobs]:.1f} s of audio per second")
        print(f"2 jobs against 1: {medians[1] / medians[2]:.2f}x")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
