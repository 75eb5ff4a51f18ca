"""Synthetic programme material for training and validating the machine models.

Every clip is generated in seconds and hertz, so the same seed gives the same kind
of material at every sample rate. Clips start from silence because the machine and
the network both start from rest.
"""

import math

import numpy as np
from scipy import signal


def _envelope(rng, n, fs):
    """Attack-decay-sustain-release envelope over n samples."""
    a = int(fs * rng.uniform(0.001, 0.05))
    d = int(fs * rng.uniform(0.01, 0.3))
    r = int(fs * rng.uniform(0.01, 0.3))
    s = rng.uniform(0.2, 1.0)
    env = np.full(n, s)
    a, d = min(a, n), min(d, max(n - a, 0))
    env[:a] = np.linspace(0.0, 1.0, a, endpoint=False)
    env[a:a + d] = np.linspace(1.0, s, d, endpoint=False)
    r = min(r, n)
    env[n - r:] *= np.linspace(1.0, 0.0, r)
    return env


def _band_limited_tone(rng, t, f0, fs):
    """A tone with a random number of harmonics below 0.45 fs and 20 kHz."""
    top = min(0.45 * fs, 20000.0)
    count = max(1, min(int(top / f0), int(rng.integers(1, 24))))
    tilt = rng.uniform(0.5, 2.0)
    phase = rng.uniform(0, 2 * math.pi, count)
    x = np.zeros_like(t)
    for h in range(1, count + 1):
        x += np.sin(2 * math.pi * f0 * h * t + phase[h - 1]) / h ** tilt
    return x


def _coloured_noise(rng, n, fs):
    x = rng.standard_normal(n)
    kind = rng.integers(0, 3)
    if kind == 1:  # darker: one-pole low-pass somewhere in the audio band
        fc = rng.uniform(500.0, 15000.0)
        p = math.exp(-2 * math.pi * fc / fs)
        x = signal.lfilter([1 - p], [1, -p], x) * math.sqrt((1 + p) / (1 - p))
    elif kind == 2:  # brighter: first difference
        x = np.diff(x, prepend=0.0) / math.sqrt(2.0)
    return x


def drums(rng, n, fs):
    """Kick, snare and hat-like hits at random times."""
    x = np.zeros(n)
    t_hit = 0
    while True:
        t_hit += int(fs * rng.uniform(0.03, 0.25))
        if t_hit >= n:
            break
        m = n - t_hit
        t = np.arange(m) / fs
        kind = rng.integers(0, 3)
        gain = rng.uniform(0.2, 1.0)
        if kind == 0:
            f_start, f_end = rng.uniform(100, 250), rng.uniform(40, 90)
            drop = rng.uniform(10, 60)
            freq = f_end + (f_start - f_end) * np.exp(-drop * t)
            phase = 2 * math.pi * np.cumsum(freq) / fs
            hit = np.sin(phase) * np.exp(-t / rng.uniform(0.05, 0.4))
        elif kind == 1:
            tone = np.sin(2 * math.pi * rng.uniform(150, 300) * t) * np.exp(-t / rng.uniform(0.02, 0.1))
            noise = _coloured_noise(rng, m, fs) * 0.4 * np.exp(-t / rng.uniform(0.03, 0.2))
            hit = 0.6 * tone + noise
        else:
            hit = np.diff(rng.standard_normal(m), prepend=0.0) * 0.3 * np.exp(-t / rng.uniform(0.005, 0.08))
        x[t_hit:] += gain * hit
    return x


def sweep(rng, n, fs):
    """Logarithmic sine sweep, up or down, under an envelope."""
    t = np.arange(n) / fs
    f_lo = rng.uniform(20.0, 80.0)
    f_hi = rng.uniform(0.5, 1.0) * min(0.45 * fs, 24000.0)
    if rng.random() < 0.5:
        f_lo, f_hi = f_hi, f_lo
    duration = n / fs
    k = math.log(f_hi / f_lo) / duration
    phase = 2 * math.pi * f_lo * (np.exp(k * t) - 1.0) / k
    return np.sin(phase) * _envelope(rng, n, fs)


def tones(rng, n, fs):
    """Chords of harmonic tones with envelopes."""
    t = np.arange(n) / fs
    x = np.zeros(n)
    for _ in range(int(rng.integers(1, 4))):
        start = int(rng.uniform(0.0, 0.5) * n)
        length = n - start
        f0 = 27.5 * 2 ** (rng.uniform(0, 72) / 12)
        x[start:] += _band_limited_tone(rng, t[:length], f0, fs) * _envelope(rng, length, fs)
    return x


def noise(rng, n, fs):
    """Noise in steps of level, from very quiet to loud."""
    x = _coloured_noise(rng, n, fs)
    steps = int(rng.integers(1, 5))
    edges = np.sort(rng.integers(0, n, steps - 1))
    levels = 10 ** (rng.uniform(-60, 0, steps) / 20)
    gain = np.repeat(levels, np.diff(np.concatenate(([0], edges, [n]))))
    return x * gain


GENERATORS = (drums, sweep, tones, noise)


def clip(rng, n, fs):
    """One clip: a short silence, then one or two kinds of material, sometimes with a gap."""
    x = np.zeros(n)
    lead = int(fs * rng.uniform(0.002, 0.02))
    body = n - lead
    for _ in range(int(rng.integers(1, 3))):
        g = GENERATORS[int(rng.integers(0, len(GENERATORS)))]
        x[lead:] += g(rng, body, fs)
    if rng.random() < 0.25:  # a silence inside the clip
        a = int(rng.integers(lead, n))
        b = min(n, a + int(fs * rng.uniform(0.01, 0.2)))
        x[a:b] = 0.0
    peak = np.max(np.abs(x))
    if peak > 0:
        # Peak levels cover quiet drive settings up to a hot input.
        x *= 10 ** (rng.uniform(-34.0, 2.0) / 20) / peak
    return x


def make_set(seed, count, n, fs):
    rng = np.random.default_rng(seed)
    return np.stack([clip(rng, n, fs) for _ in range(count)])
