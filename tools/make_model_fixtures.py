#!/usr/bin/python3
"""Writes the model-inference test fixtures in tests/data/models/ (run with Debian's interpreter):

    /usr/bin/python3 tools/make_model_fixtures.py [output folder]

Two model documents in the product's format ("model_data" then "state_dict" with the six
PyTorch tensors as nested arrays), one with input size 1 and one with input size 2, holding seeded
random weights (larger than PyTorch's default initialisation, so that the gates saturate on loud
input); a fixed input signal; and what torch.nn.LSTM + nn.Linear + the residual add give for it:

    model_in1.json, model_in2.json   the documents
    input.f32                        the input signal (float32, little-endian)
    expected_in1.f32                 single-input model over the whole signal, state from zero
    expected_in2.f32                 two-input model, conditioned block by block as in fixtures.json
    fixtures.json                    sample count, file names and the conditioned block schedule

The conditioned output follows MachineModel's ramp rule, reproduced here in float32: for a
block of n > 0 samples with value p, if p != previous: step = (p - previous) / n and sample k gets
previous + (k + 1) * step, else p; afterwards previous = p (also for n = 0). previous starts at 0.

Weights are rounded to 6 significant digits (their float32 value is what both sides use), which
keeps the documents small; the dense layer and a few tiny recurrent weights keep PyTorch's full
17-digit form, exponent notation included, so the parser sees both.
"""

import json
import os
import sys

import numpy as np
import torch

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "train"))
from model import HIDDEN, MODEL_DATA  # the product's network shape and document header, kept once

NUM_SAMPLES = 4096
SAMPLE_RATE = 48000.0

# (block length, conditioning value): ramps, constant blocks, a one-sample ramp, a zero-length
# block (which only moves the previous value, so the 700-sample block after it does not ramp).
BLOCKS = [(512, 0.5), (512, 0.5), (300, 0.75), (1, 0.1), (0, 0.9), (700, 0.9), (64, 0.2),
          (4, 0.6), (1000, 0.6), (333, 0.0), (670, 0.0)]


def short(value):
    """A float32 weight rounded to 6 significant digits, as the double that the text denotes."""
    return float("%.6g" % value)


def full(value):
    """A float32 value as PyTorch's exporter writes it (the double of the float, shortest repr)."""
    return float(np.float32(value))


def make_model(input_size, seed):
    torch.manual_seed(seed)
    lstm = torch.nn.LSTM(input_size, HIDDEN, batch_first=True)
    lin = torch.nn.Linear(HIDDEN, 1)

    with torch.no_grad():
        lstm.weight_ih_l0.uniform_(-1.2, 1.2)
        lstm.weight_hh_l0.uniform_(-0.45, 0.45)
        lstm.bias_ih_l0.uniform_(-0.6, 0.6)
        lstm.bias_hh_l0.uniform_(-0.6, 0.6)
        lin.weight.uniform_(-0.5, 0.5)
        lin.bias.uniform_(-0.1, 0.1)

        # Six significant digits for the LSTM tensors; a few tiny values in exponent notation.
        for tensor in (lstm.weight_ih_l0, lstm.weight_hh_l0, lstm.bias_ih_l0, lstm.bias_hh_l0):
            flat = tensor.view(-1)
            for i in range(flat.numel()):
                flat[i] = short(flat[i].item())
        flat = lstm.weight_hh_l0.view(-1)
        for i, tiny in zip((7, 401, 3333), (-4.092934773325396e-07, 2.5e-05, 1.1920928955078125e-07)):
            flat[i] = tiny

    return lstm, lin


def tensor_to_json(tensor, number):
    values = tensor.detach().numpy().astype(np.float32)
    if values.ndim == 1:
        return [number(v) for v in values]
    return [[number(v) for v in row] for row in values]


def document(input_size, lstm, lin):
    lstm_number = lambda v: short(v) if abs(v) >= 1e-4 else full(v)
    return {
        "model_data": dict(MODEL_DATA, input_size=input_size),
        "state_dict": {
            "rec.weight_ih_l0": tensor_to_json(lstm.weight_ih_l0, lstm_number),
            "rec.weight_hh_l0": tensor_to_json(lstm.weight_hh_l0, lstm_number),
            "rec.bias_ih_l0": tensor_to_json(lstm.bias_ih_l0, lstm_number),
            "rec.bias_hh_l0": tensor_to_json(lstm.bias_hh_l0, lstm_number),
            "lin.weight": tensor_to_json(lin.weight, full),
            "lin.bias": tensor_to_json(lin.bias, full),
        },
    }


def check_document_round_trip(doc, lstm, lin):
    """The weights that the text denotes, read as double and stored as float, are the model's."""
    sd = doc["state_dict"]
    pairs = [("rec.weight_ih_l0", lstm.weight_ih_l0), ("rec.weight_hh_l0", lstm.weight_hh_l0),
             ("rec.bias_ih_l0", lstm.bias_ih_l0), ("rec.bias_hh_l0", lstm.bias_hh_l0),
             ("lin.weight", lin.weight), ("lin.bias", lin.bias)]
    for key, tensor in pairs:
        parsed = np.array(json.loads(json.dumps(sd[key])), dtype=np.float64).astype(np.float32)
        assert np.array_equal(parsed, tensor.detach().numpy()), key


def input_signal():
    rng = np.random.default_rng(20261216)
    t = np.arange(NUM_SAMPLES) / SAMPLE_RATE
    x = 0.5 * np.sin(2 * np.pi * 110.0 * t) + 0.3 * np.sin(2 * np.pi * 1234.5 * t + 0.3)
    x += 0.08 * rng.standard_normal(NUM_SAMPLES)
    x *= np.linspace(0.2, 1.0, NUM_SAMPLES)
    x[1500:1900] *= 2.6          # a loud burst that drives the gates into saturation
    x[2600:2800] = 0.0           # silence
    x[2800:2810] = 0.9           # a step
    x[3900:] = rng.uniform(-1.5, 1.5, NUM_SAMPLES - 3900)
    return x.astype(np.float32)


def conditioning(blocks):
    """The second input per sample, by MachineModel's ramp rule, in float32 arithmetic."""
    values = []
    previous = np.float32(0.0)
    for length, value in blocks:
        p = np.float32(value)
        if length > 0:
            ramping = p != previous
            step = np.float32(p - previous) / np.float32(length) if ramping else np.float32(0.0)
            for k in range(length):
                values.append(np.float32(previous + np.float32(k + 1) * step) if ramping else p)
        previous = p
    return np.array(values, dtype=np.float32)


def run(lstm, lin, inputs):
    """torch.nn.LSTM over the whole sequence from a zero state, then nn.Linear; no residual."""
    with torch.no_grad():
        hidden, _ = lstm(torch.from_numpy(inputs).unsqueeze(0))
        return lin(hidden).squeeze(0).squeeze(-1).numpy().astype(np.float32)


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "models")
    os.makedirs(out_dir, exist_ok=True)
    torch.set_num_threads(1)

    x = input_signal()
    assert sum(length for length, _ in BLOCKS) == NUM_SAMPLES

    lstm1, lin1 = make_model(1, 1001)
    doc1 = document(1, lstm1, lin1)
    check_document_round_trip(doc1, lstm1, lin1)
    y1 = run(lstm1, lin1, x.reshape(-1, 1)) + x

    lstm2, lin2 = make_model(2, 2002)
    doc2 = document(2, lstm2, lin2)
    check_document_round_trip(doc2, lstm2, lin2)
    cond = conditioning(BLOCKS)
    y2 = run(lstm2, lin2, np.stack([x, cond], axis=1)) + x

    for name, doc in (("model_in1.json", doc1), ("model_in2.json", doc2)):
        with open(os.path.join(out_dir, name), "w") as f:
            json.dump(doc, f, separators=(",", ":"))

    for name, data in (("input.f32", x), ("expected_in1.f32", y1), ("expected_in2.f32", y2)):
        data.astype("<f4").tofile(os.path.join(out_dir, name))

    manifest = {
        "num_samples": NUM_SAMPLES,
        "input": "input.f32",
        "single_input": {"document": "model_in1.json", "expected": "expected_in1.f32"},
        "two_input": {"document": "model_in2.json", "expected": "expected_in2.f32",
                      "blocks": [[length, float(np.float32(value))] for length, value in BLOCKS]},
        "generator": "tools/make_model_fixtures.py",
    }
    with open(os.path.join(out_dir, "fixtures.json"), "w") as f:
        json.dump(manifest, f, indent=2)
        f.write("\n")

    print("wrote", out_dir, "| output range in1 [%.3f, %.3f] in2 [%.3f, %.3f]" % (
        y1.min(), y1.max(), y2.min(), y2.max()))


if __name__ == "__main__":
    main()
