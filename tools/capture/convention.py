"""How a captured machine is fitted into the plug-in, so that at the default settings the
plug-in sounds like the machine, in phase and in time with its own dry path.

At the default settings the plug-in feeds its model the input times the drive, turned upside
down and through its anti-alias low-pass; it multiplies the model's output by the auto-gain
law's gain, passes it through the tone low-pass and mixes it with the input delayed by
DRY_DELAY samples (tools/train/alignment.py). The built-in models learnt a reference machine
that turns the signal upside down again in its output stage and whose latency puts the whole
processed path DRY_DELAY samples late; a captured model is held to the same two rules:

    model input   x[n] = -drive * u[n],  u = antialias(c)
    model target  y[n] = r'[n] / autogain(drive)

where c is the capture signal as played and r' the recording lined up with it, the right way
up, with the latency left in that makes the processed path, tone low-pass included, as late
as the dry path at low and middle frequencies.
"""

import numpy as np
from scipy import signal

import alignment

# The model's input is the signal at the level it was played (u) times this.
INPUT_SCALE = -alignment.DEFAULT_DRIVE


def played_input(capture, fs):
    """u: the capture signal as the model sees it, at the level it was played."""
    b, a = alignment.anti_alias_low_pass(fs)
    return signal.lfilter(b, a, np.asarray(capture, dtype=np.float64))


def model_target(lined_up_recording):
    return np.asarray(lined_up_recording) / alignment.auto_gain(alignment.DEFAULT_DRIVE)


def target_delay(fs):
    """The latency, in samples, to leave in the lined-up recording."""
    tone = np.mean(alignment.group_delay(alignment.tone_low_pass(fs), fs))
    return alignment.DRY_DELAY - float(tone)
