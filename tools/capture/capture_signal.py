"""The capture signal: what is played through a user's machine so that vexo-train can model it.

Everything is defined in seconds, hertz and dBFS, and every random part has a fixed seed, so the
signal at a given rate is always the same and vexo-train can make it again to check a capture
file and to find its parts. It starts and ends with an alignment mark, a burst of band-limited
noise that nothing else in the signal resembles, so that a recording can be lined up with it
exactly, and a drifting clock shows as two marks that disagree. vexo-train refuses a capture
file that is not the signal this code makes: a capture made before the signal changed is
refused rather than misread.

Between the marks: a section to train on (near-silence, sweeps, noise at several levels,
transients, musical material, a slow crescendo), then two sections of fresh material the
training never sees: one to choose the best checkpoint by, one to report the error on.
"""

import math

import numpy as np
from scipy import signal

import signals

LOWEST_RATE = 22050
HIGHEST_RATE = 192000

PEAK_DBFS = -1.0  # the loudest the signal gets: headroom for converters that clip early
LEAD_IN_SECONDS = 0.5
MARK_SECONDS = 0.5
GAP_SECONDS = 0.5
TAIL_SECONDS = 1.5
MARK_LOW_HZ = 60.0
MARK_HIGH_HZ = 8000.0  # at most; below 0.4 of the rate at low rates
MARK_RMS_DBFS = -20.0
FADE_SECONDS = 0.01

START_MARK_SEED = 8101
END_MARK_SEED = 8102
TRAINING_SEED = 8103
SELECTION_SEED = 8104
HELD_OUT_SEED = 8105

SELECTION_SECONDS = 8.0
HELD_OUT_SECONDS = 12.0


def gain(dbfs):
    return 10.0 ** (dbfs / 20.0)


def _fade(x, fs):
    """Raised-cosine fade in and out, so no part starts or stops with a click of its own."""
    n = min(int(FADE_SECONDS * fs), len(x) // 2)
    if n > 0:
        ramp = 0.5 - 0.5 * np.cos(np.pi * np.arange(n) / n)
        x[:n] *= ramp
        x[len(x) - n:] *= ramp[::-1]
    return x


def _at_peak(x, dbfs):
    peak = np.max(np.abs(x))
    return x * (gain(dbfs) / peak) if peak > 0 else x


def _at_rms(x, dbfs):
    """Scaled to an RMS level, with the rare peaks that would pass the signal's peak held back."""
    rms = math.sqrt(np.mean(x * x))
    return np.clip(x * (gain(dbfs) / rms), -gain(PEAK_DBFS), gain(PEAK_DBFS))


def _seconds(fs, s):
    return int(round(s * fs))


def mark(fs, seed):
    """Band-limited noise: its cross-correlation with anything but itself is low and its
    auto-correlation has one sharp peak, which places it to a fraction of a sample."""
    n = _seconds(fs, MARK_SECONDS)
    rng = np.random.default_rng(seed)
    spectrum = np.fft.rfft(rng.standard_normal(n))
    f = np.fft.rfftfreq(n, 1.0 / fs)
    high = min(MARK_HIGH_HZ, 0.4 * fs)
    spectrum[(f < MARK_LOW_HZ) | (f > high)] = 0.0
    x = np.fft.irfft(spectrum, n)
    return _fade(_at_rms(x, MARK_RMS_DBFS), fs)


def _log_sweep(fs, seconds, f_lo, f_hi):
    t = np.arange(_seconds(fs, seconds)) / fs
    k = math.log(f_hi / f_lo) / seconds
    return np.sin(2 * math.pi * f_lo * (np.exp(k * t) - 1.0) / k)


def _noise(rng, fs, seconds, colour):
    n = _seconds(fs, seconds)
    x = rng.standard_normal(n)
    if colour == "pink":
        # Paul Kellet's three-pole approximation of a -3 dB/octave slope (within 0.5 dB).
        x = signal.lfilter([0.049922035, -0.095993537, 0.050612699, -0.004408786],
                           [1.0, -2.494956002, 2.017265875, -0.522189400], x)
    elif colour == "bright":
        x = np.diff(x, prepend=0.0)
    return x


def _silence(fs, seconds):
    return np.zeros(_seconds(fs, seconds))


def near_silence(rng, fs):
    """Digital silence, hiss and faint tones: where a converter's rounding and noise show."""
    t = np.arange(_seconds(fs, 1.5)) / fs
    tones = np.sin(2 * math.pi * 220 * t) + 0.5 * np.sin(2 * math.pi * 1330 * t)
    return [_silence(fs, 1.0),
            _fade(_at_rms(_noise(rng, fs, 1.5, "white"), -66.0), fs),
            _fade(_at_peak(tones, -54.0), fs)]


def sweeps(fs):
    """Sine sweeps over the whole band at four levels, and one downwards."""
    top = min(0.45 * fs, 22000.0)
    parts = []
    for level in (-36.0, -24.0, -12.0, PEAK_DBFS):
        parts += [_fade(_at_peak(_log_sweep(fs, 3.5, 20.0, top), level), fs), _silence(fs, 0.1)]
    parts.append(_fade(_at_peak(_log_sweep(fs, 3.5, top, 20.0), -6.0), fs))
    return parts


def noise_levels(rng, fs):
    """White, pink and bright noise, each in steps from very quiet to loud."""
    parts = []
    for colour in ("white", "pink", "bright"):
        for level in (-54.0, -40.0, -28.0, -20.0, -14.0):
            parts.append(_fade(_at_rms(_noise(rng, fs, 1.6, colour), level), fs))
    return parts


def transients(rng, fs):
    """Drum hits at several levels, then clicks of either polarity."""
    parts = []
    for level in (-30.0, -18.0, -9.0, -3.0, PEAK_DBFS):
        parts.append(_fade(_at_peak(signals.drums(rng, _seconds(fs, 2.0), fs), level), fs))
    clicks = _silence(fs, 4.0)
    width = max(1, _seconds(fs, 0.0005))
    spacing = _seconds(fs, 0.05)
    for i, start in enumerate(range(spacing, len(clicks) - width, spacing)):
        level = rng.uniform(-36.0, PEAK_DBFS)
        clicks[start:start + width] = (-1) ** i * gain(level)
    parts.append(clicks)
    return parts


def _mixed(rng, fs, seconds, peak_dbfs):
    """A stretch of one or two kinds of programme material."""
    n = _seconds(fs, seconds)
    x = np.zeros(n)
    for _ in range(int(rng.integers(1, 3))):
        g = signals.GENERATORS[int(rng.integers(0, len(signals.GENERATORS)))]
        x += g(rng, n, fs)
    return _fade(_at_peak(x, peak_dbfs), fs)


def music(rng, fs):
    """Chords with envelopes, alone and over drums, at levels from quiet to the peak."""
    parts = []
    for _ in range(20):
        n = _seconds(fs, 2.0)
        x = signals.tones(rng, n, fs)
        if rng.random() < 0.5:
            x += 0.5 * signals.drums(rng, n, fs)
        parts.append(_fade(_at_peak(x, rng.uniform(-30.0, PEAK_DBFS)), fs))
    return parts


def crescendo(rng, fs):
    """Tones over noise rising slowly from -50 dBFS to the peak and falling back."""
    n = _seconds(fs, 8.0)
    t = np.arange(n) / fs
    x = signals.tones(rng, n, fs) + 0.3 * _noise(rng, fs, 8.0, "pink")
    x /= np.max(np.abs(x))
    envelope_db = -50.0 + (PEAK_DBFS + 50.0) * np.sin(np.pi * t / t[-1]) ** 2
    return [_fade(x * gain(envelope_db), fs)]


def fresh_material(fs, seconds, seed):
    """One-second stretches with peaks spread evenly from -36 dBFS to the signal's peak, so that
    the loud end, where a machine saturates, always weighs in the error."""
    rng = np.random.default_rng(seed)
    count = int(seconds)
    peaks = rng.permutation(np.linspace(-36.0, PEAK_DBFS, count))
    return [_mixed(rng, fs, 1.0, peak) for peak in peaks]


class Layout:
    """Where each part lies in the signal, in samples: (start, stop) pairs."""

    def __init__(self, parts):
        position = 0
        self.spans = {}
        for name, pieces in parts:
            length = sum(len(p) for p in pieces)
            self.spans[name] = (position, position + length)
            position += length
        self.length = position

    def __getitem__(self, name):
        return self.spans[name]


def _parts(fs):
    rng = np.random.default_rng(TRAINING_SEED)
    training = (near_silence(rng, fs) + sweeps(fs) + noise_levels(rng, fs) + transients(rng, fs)
                + music(rng, fs) + crescendo(rng, fs))
    return [
        ("lead-in", [_silence(fs, LEAD_IN_SECONDS)]),
        ("start mark", [mark(fs, START_MARK_SEED)]),
        ("gap after start mark", [_silence(fs, GAP_SECONDS)]),
        ("training", training),
        ("selection", fresh_material(fs, SELECTION_SECONDS, SELECTION_SEED)),
        ("held out", fresh_material(fs, HELD_OUT_SECONDS, HELD_OUT_SEED)),
        ("gap before end mark", [_silence(fs, GAP_SECONDS)]),
        ("end mark", [mark(fs, END_MARK_SEED)]),
        ("tail", [_silence(fs, TAIL_SECONDS)]),
    ]


def make(fs):
    """The capture signal at rate fs (float64, mono) and its layout."""
    parts = _parts(fs)
    x = np.concatenate([p for _, pieces in parts for p in pieces])
    return x, Layout(parts)


def check_rate(fs):
    """None when the signal can be made at fs, otherwise why not."""
    if not LOWEST_RATE <= fs <= HIGHEST_RATE:
        return f"the rate must be between {LOWEST_RATE} and {HIGHEST_RATE} Hz"
    return None
