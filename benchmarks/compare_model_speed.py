"""The machine model's step against a plain scalar loop and against PyTorch, in one run.

Our layers (every instruction set this CPU has, one channel and a stereo pair) and the scalar
reference come from vexo-benchmarks; PyTorch's own torch.nn.LSTM + nn.Linear runs the same weights
(tests/data/models/model_in1.json) over the same kind of signal here, one thread, in 512-sample
blocks with the state carried across, as the plug-in runs it. All figures are CPU time of the
running thread per channel sample (per stereo frame for the pair), medians of the repetitions.

Usage: /usr/bin/python3 benchmarks/compare_model_speed.py build/benchmarks/vexo-benchmarks [REPETITIONS] [SECONDS]
"""

import json
import os
import statistics
import subprocess
import sys
import time

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
DOCUMENT = os.path.join(HERE, "..", "tests", "data", "models", "model_in1.json")
RATE = 48000
BLOCK = 512


def ours(binary, repetitions):
    result = subprocess.run(
        [binary, "--benchmark_filter=kernel|scalarReference|modelOneChannel|modelStereoPair",
         f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=true",
         "--benchmark_format=json"],
        check=True, capture_output=True, text=True)
    rows = []
    for entry in json.loads(result.stdout)["benchmarks"]:
        if entry.get("aggregate_name") != "median":
            continue
        per = entry.get("per_sample") or entry.get("per_frame")
        what = "per stereo frame" if "per_frame" in entry else "per sample"
        rows.append((entry["run_name"], entry.get("label", ""), per * 1e9, what))
    return rows


def pytorch(repetitions, seconds):
    torch.set_num_threads(1)
    state = json.load(open(DOCUMENT))["state_dict"]
    lstm = torch.nn.LSTM(1, 40, batch_first=True)
    dense = torch.nn.Linear(40, 1)
    with torch.no_grad():
        for name in ("weight_ih_l0", "weight_hh_l0", "bias_ih_l0", "bias_hh_l0"):
            getattr(lstm, name).copy_(torch.tensor(state["rec." + name], dtype=torch.float32))
        dense.weight.copy_(torch.tensor(state["lin.weight"], dtype=torch.float32))
        dense.bias.copy_(torch.tensor(state["lin.bias"], dtype=torch.float32))

    t = np.arange(int(RATE * seconds)) / RATE
    noise = np.random.default_rng(42).uniform(-1.0, 1.0, t.size)
    signal = (0.5 * np.sin(2 * np.pi * 110 * t) + 0.25 * np.sin(2 * np.pi * 1234.5 * t) + 0.05 * noise).astype(np.float32)
    samples = torch.from_numpy(signal).reshape(1, -1, 1)

    times = []
    with torch.inference_mode():
        for _ in range(repetitions):
            hidden = None
            start = time.thread_time()
            for offset in range(0, samples.shape[1], BLOCK):
                block = samples[:, offset:offset + BLOCK, :]
                out, hidden = lstm(block, hidden)
                _ = dense(out) + block
            times.append((time.thread_time() - start) / samples.shape[1])
    return statistics.median(times) * 1e9


def main():
    binary = os.path.abspath(sys.argv[1])
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0

    rows = ours(binary, repetitions)
    rows.append(("torch.nn.LSTM + nn.Linear", f"torch {torch.__version__}, 1 thread", pytorch(repetitions, seconds), "per sample"))

    print(f"40-unit LSTM + dense + residual, 48 kHz, {BLOCK}-sample blocks, median of {repetitions}")
    for name, label, nanoseconds, what in rows:
        print(f"  {name:32s} {label:28s} {nanoseconds:9.1f} ns {what}")


if __name__ == "__main__":
    main()
