"""Training and validation sets for one sample rate, rendered through the reference machine."""

import numpy as np

import machine
import signals

CLIP_SAMPLES = 49152  # the same number of samples per clip at every rate
TRAIN_CLIPS = 96
VALIDATION_CLIPS = 16
TRAIN_SEED = 1
VALIDATION_SEED = 2


def make(fs, seed, count, output_stage="full"):
    # Each rate gets its own material; the seed offset keeps the sets reproducible.
    x = signals.make_set(seed * 1000003 + fs, count, CLIP_SAMPLES, fs)
    y = machine.render(x, fs, machine.voicing_for_rate(fs), output_stage=output_stage)
    return x.astype(np.float32), y.astype(np.float32)


def training_set(fs, output_stage="full"):
    return make(fs, TRAIN_SEED, TRAIN_CLIPS, output_stage)


def validation_set(fs, output_stage="full"):
    return make(fs, VALIDATION_SEED, VALIDATION_CLIPS, output_stage)
