"""Reference machine: the audible colour of a 12-bit sampler's converters and analogue stages.

The machine is defined in continuous time (corner frequencies in hertz, memoryless
curves in volts relative to converter full scale), so one definition serves every
sample rate. `render` discretises it for a given rate. README.md gives the equations.
"""

from dataclasses import dataclass
import math

import numpy as np
from scipy import signal


@dataclass(frozen=True)
class Voicing:
    saturation_gain: float  # k: slope of the tanh curve
    saturation_bias: float  # b: operating-point offset that makes the curve asymmetric
    low_pass_hz: float  # anti-alias low-pass corner
    low_pass_q: float
    bits: int  # converter resolution over the range -1 .. 1
    shelf_pole_hz: float  # de-emphasis: first-order shelf pole
    shelf_zero_hz: float  # and zero; the HF cut is 20 log10 (pole / zero)
    # Line-output stage: brings the padded converter level back up. The plug-in's
    # auto-gain law (-16.3076 dB at full drive) is built around this make-up gain, so
    # with auto gain off the processed path leaves at the level it came in.
    output_gain_db: float = 16.3076


# What each version of the machine includes after the converter. The documents in resources/
# learn the whole machine ("full"); the first training stages learnt the earlier versions, and
# train_all.sh names them so that it reproduces those stages.
OUTPUT_STAGES = ("converter", "gain", "full")

# Converter latency in whole samples, per rate. The plug-in mixes the processed path with a dry
# copy that is 2 samples late, and the machine's filters together with the plug-in's own
# anti-alias and tone filters already delay the processed path by 0.85 samples at 44.1 kHz,
# 1.0 at 48, 2.4 at 88.2, 2.6 at 96 and 6.8 at 192 kHz (alignment.py). One sample of
# converter latency at the two lower rates brings the processed path as close to the dry path
# as whole samples allow; the higher rates are already later than the dry path.
CONVERTER_LATENCY = {44100: 1, 48000: 1, 88200: 0, 96000: 0, 192000: 0}


S950 = Voicing(saturation_gain=0.8, saturation_bias=0.10, low_pass_hz=17000.0, low_pass_q=0.7071,
               bits=12, shelf_pole_hz=10000.0, shelf_zero_hz=16000.0)

SP1200 = Voicing(saturation_gain=1.1, saturation_bias=0.15, low_pass_hz=13000.0, low_pass_q=0.8,
                 bits=12, shelf_pole_hz=7000.0, shelf_zero_hz=14000.0)

VOICINGS = {"S950": S950, "SP1200": SP1200}


def saturate(x, v):
    """Asymmetric tanh curve with unity gain and zero output at x = 0."""
    k, b = v.saturation_gain, v.saturation_bias
    t0 = math.tanh(k * b)
    return (np.tanh(k * (x + b)) - t0) / (k * (1.0 - t0 * t0))


def quantise(x, v, smooth=True):
    """12-bit rounding. The smooth form is a staircase whose treads are flat at the
    converter's levels and whose risers are a half-cosine wide, which keeps the
    rounding's level-dependent error without discontinuities."""
    step = 2.0 / (1 << v.bits)
    if not smooth:
        return np.round(x / step) * step
    return x - step / (2.0 * math.pi) * np.sin(2.0 * math.pi * x / step)


def _bilinear(b, a, fs, warp_hz):
    """Bilinear transform of an analogue transfer function, exact at warp_hz."""
    wd = 2.0 * math.pi * warp_hz
    k = wd / math.tan(wd / (2.0 * fs))
    return signal.bilinear(b, a, fs=k / 2.0)


def low_pass_coefficients(v, fs):
    w0 = 2.0 * math.pi * v.low_pass_hz
    return _bilinear([w0 * w0], [1.0, w0 / v.low_pass_q, w0 * w0], fs, v.low_pass_hz)


def shelf_coefficients(v, fs):
    wp = 2.0 * math.pi * v.shelf_pole_hz
    wz = 2.0 * math.pi * v.shelf_zero_hz
    # H(s) = (1 + s / wz) / (1 + s / wp): unity at DC, wp / wz at high frequencies.
    return _bilinear([1.0 / wz, 1.0], [1.0 / wp, 1.0], fs, v.shelf_pole_hz)


def output_gain(v):
    return 10.0 ** (v.output_gain_db / 20.0)


def converter_latency(fs):
    return CONVERTER_LATENCY.get(fs, 0)


def delay(y, samples):
    """Delays along the last axis, starting from rest."""
    if samples == 0:
        return y
    out = np.zeros_like(y)
    out[..., samples:] = y[..., :-samples]
    return out


def render(x, fs, v, smooth_quantiser=True, output_stage="full"):
    """Runs the machine from rest over x (1-D or 2-D with time last), in float64.
    output_stage "converter" stops after the de-emphasis, at converter level; "gain" adds the
    line-output make-up gain; "full" is the whole machine: the line-output stage inverts the
    polarity, and the converters add their latency."""
    assert output_stage in OUTPUT_STAGES
    x = np.asarray(x, dtype=np.float64)
    y = saturate(x, v)
    b, a = low_pass_coefficients(v, fs)
    y = signal.lfilter(b, a, y, axis=-1)
    y = quantise(y, v, smooth_quantiser)
    b, a = shelf_coefficients(v, fs)
    y = signal.lfilter(b, a, y, axis=-1)
    if output_stage == "converter":
        return y
    if output_stage == "gain":
        return y * output_gain(v)
    return delay(-output_gain(v) * y, converter_latency(fs))


def voicing_for_rate(fs):
    return SP1200 if fs >= 192000 else S950
