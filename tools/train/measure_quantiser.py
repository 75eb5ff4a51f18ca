"""How much the 12-bit rounding contributes to the machine's output, per rate.

Compares the machine with its smooth quantiser against the same machine with hard
rounding and with no rounding at all, on the validation set, as ESR (plain and
pre-emphasised). These bound what the rounding can cost a model's validation ESR.
"""

import dataclasses

import numpy as np

import data
import machine
import model
import signals


def main():
    for fs in (44100, 48000, 88200, 96000, 192000):
        v = machine.voicing_for_rate(fs)
        x = signals.make_set(data.VALIDATION_SEED * 1000003 + fs, data.VALIDATION_CLIPS,
                             data.CLIP_SAMPLES, fs)
        smooth = machine.render(x, fs, v)
        hard = machine.render(x, fs, v, smooth_quantiser=False)
        none = machine.render(x, fs, dataclasses.replace(v, bits=60))
        row = [fs]
        for other in (hard, none):
            row += [model.esr(model.pre_emphasise(smooth), model.pre_emphasise(other)),
                    model.esr(smooth, other)]
        print("%6d  hard: pre %.2e plain %.2e   none: pre %.2e plain %.2e" % tuple(row))


if __name__ == "__main__":
    main()
