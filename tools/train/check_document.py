"""Checks a model document the way the product reads it.

Steps the LSTM sample by sample in float32 from the document's numbers alone
(summed biases, gate blocks input, forget, cell, output; output = dense + input)
and compares it with torch on the start of a validation clip.

    /usr/bin/python3 check_document.py ../../resources/S950_48.json 48000
"""

import json
import sys

import numpy as np

import data
import model


def step_loop(document, x):
    sd = document["state_dict"]
    f32 = np.float32
    w_ih = np.array(sd["rec.weight_ih_l0"], dtype=f32)[:, 0]
    w_hh = np.array(sd["rec.weight_hh_l0"], dtype=f32)
    bias = np.array(sd["rec.bias_ih_l0"], dtype=f32) + np.array(sd["rec.bias_hh_l0"], dtype=f32)
    w_out = np.array(sd["lin.weight"], dtype=f32)[0]
    b_out = f32(sd["lin.bias"][0])
    n = model.HIDDEN
    h = np.zeros(n, dtype=f32)
    c = np.zeros(n, dtype=f32)
    y = np.empty_like(x)
    sigmoid = lambda v: f32(1) / (f32(1) + np.exp(-v))
    for k, sample in enumerate(x):
        z = w_ih * sample + w_hh @ h + bias
        i, f, g, o = sigmoid(z[:n]), sigmoid(z[n:2 * n]), np.tanh(z[2 * n:3 * n]), sigmoid(z[3 * n:])
        c = f * c + i * g
        h = o * np.tanh(c)
        y[k] = np.dot(w_out, h) + b_out + sample
    return y


def main():
    path, fs = sys.argv[1], int(sys.argv[2])
    with open(path) as f:
        document = json.load(f)
    x_val, _ = data.validation_set(fs)
    clip = int(np.argmax(np.abs(x_val).max(axis=1)))  # the loudest clip
    x = x_val[clip, :8192]
    reference = model.run(model.load_document(path), x[None, :])[0]
    stepped = step_loop(document, x)
    worst = int(np.argmax(np.abs(stepped - reference)))
    print(f"{path}: max |step loop - torch| = {abs(stepped[worst] - reference[worst]):.2e} "
          f"at sample {worst} ({stepped[worst]:.7f} vs {reference[worst]:.7f})")


if __name__ == "__main__":
    main()
