"""Checks a capture signal and its recording before any training, and lines the recording up
with the signal from the two alignment marks."""

import math

import numpy as np
from scipy import fft
from scipy import signal as dsp

import capture_signal
import wav_files
from command_line import BadInput

SILENT_DBFS = -60.0  # a recording whose peak stays below this holds no machine
FULL_SCALE = 0.999  # a sample this close to full scale has hit the recorder's ceiling
CLIPPED_SAMPLES = 4  # more than a stray peak: the recording clips
MARK_FOUND = 0.3  # normalised correlation with a mark; anything else scores below 0.1
SIGNAL_FOUND = 0.2  # correlation of the lined-up recording with the signal between the marks
MOST_LATENCY_SECONDS = 20.0  # a recording may start this long before the signal (sampled and replayed)
LONGEST_EXTRA_SECONDS = 60.0
END_MARK_SEARCH_SECONDS = 0.25  # either side of where the start mark puts the end mark
DRIFT_WARNING_SAMPLES = 0.25
FINE_PAD = 2048  # samples either side of a mark for the cross-spectrum
DELAY_BAND_HZ = (100.0, 3000.0)  # the band in which alignment.py measures delays too
INTERPOLATION_HALF_WIDTH = 16
INTERPOLATION_PHASES = 1024
KAISER_BETA = 8.0


def duration(samples, fs):
    seconds = samples / fs
    return f"{int(seconds // 60)}:{seconds % 60:04.1f}"


def dbfs(value):
    return 20.0 * math.log10(max(value, 1e-12))


class Alignment:
    """Where the recording lies against the capture signal: the latency found at each mark
    (samples, fractional, positive when the recording is late) and the polarity (+1, -1)."""

    def __init__(self, start_latency, end_latency, start_centre, end_centre, polarity):
        self.start_latency = start_latency
        self.end_latency = end_latency
        self.start_centre = start_centre
        self.end_centre = end_centre
        self.polarity = polarity

    def latency_at(self, n):
        """The latency along the signal, straight between the marks (a steady clock drift)."""
        slope = (self.end_latency - self.start_latency) / (self.end_centre - self.start_centre)
        return self.start_latency + slope * (n - self.start_centre)

    @property
    def drift_samples(self):
        return self.end_latency - self.start_latency

    @property
    def drift_ppm(self):
        return 1e6 * self.drift_samples / (self.end_centre - self.start_centre)


class Pair:
    """A checked capture and recording: the signal and its layout, the recording's chosen
    channel, its alignment, and notes for the user."""

    def __init__(self, rate, capture, layout, recording, alignment, notes):
        self.rate = rate
        self.capture = capture
        self.layout = layout
        self.recording = recording
        self.alignment = alignment
        self.notes = notes

    def lined_up(self, delay, start=0, stop=None):
        """Samples start to stop of the recording on the signal's time line, turned the right way
        up, with its DC offset removed and `delay` samples of latency left in: sample n is what
        the machine gave `delay` samples after the signal's sample n reached it."""
        n = np.arange(start, len(self.capture) if stop is None else stop, dtype=np.float64)
        positions = n + self.alignment.latency_at(n) - delay
        centred = self.recording - np.mean(self.recording)
        return self.alignment.polarity * interpolate(centred, positions)


def _kaiser_sinc_table():
    """Weights of a Kaiser-windowed sinc for each of INTERPOLATION_PHASES fractional positions."""
    h = INTERPOLATION_HALF_WIDTH
    frac = np.arange(INTERPOLATION_PHASES)[:, None] / INTERPOLATION_PHASES
    taps = np.arange(-h + 1, h + 1)[None, :]
    d = taps - frac
    window = np.i0(KAISER_BETA * np.sqrt(np.clip(1.0 - (d / h) ** 2, 0.0, None))) / np.i0(KAISER_BETA)
    weights = np.sinc(d) * window
    return weights / weights.sum(axis=1, keepdims=True)


def interpolate(x, positions, chunk=1 << 20):
    """Band-limited values of x at fractional sample positions; zero outside x."""
    table = _kaiser_sinc_table()
    h = INTERPOLATION_HALF_WIDTH
    padded = np.concatenate([np.zeros(h + 1), x, np.zeros(h + 1)])
    out = np.empty(len(positions))
    for start in range(0, len(positions), chunk):
        steps = np.round(positions[start:start + chunk] * INTERPOLATION_PHASES).astype(np.int64)
        base, phase = np.divmod(steps, INTERPOLATION_PHASES)
        acc = np.zeros(len(steps))
        for k, tap in enumerate(range(-h + 1, h + 1)):
            acc += padded[np.clip(base + (h + 1 + tap), 0, len(padded) - 1)] * table[phase, k]
        out[start:start + chunk] = acc
    return out


def find_mark(x, mark, lo, hi):
    """The best match of `mark` starting anywhere from lo to hi in x: (start, normalised
    correlation, signed: negative when the match is upside down)."""
    lo, hi = max(lo, 0), min(hi, len(x) - len(mark))
    if hi < lo:
        return None, 0.0
    window = x[lo:hi + len(mark)]
    correlation = dsp.fftconvolve(window, mark[::-1], mode="valid")
    energy = np.concatenate(([0.0], np.cumsum(window * window)))
    local = energy[len(mark):] - energy[:-len(mark)]
    mark_energy = float(np.dot(mark, mark))
    # Below -80 dB of the mark a window holds nothing to match, whatever the ratio says.
    local = np.where(local > 1e-8 * mark_energy, local, np.inf)
    rho = correlation / np.sqrt(mark_energy * local)
    k = int(np.argmax(np.abs(rho)))
    return lo + k, float(rho[k])


def fine_position(x, mark, start, fs, polarity):
    """The mark's position in x to a fraction of a sample, from the slope of the cross-spectrum's
    phase over DELAY_BAND_HZ: the delay the machine shows at low and middle frequencies."""
    segment = x[start - FINE_PAD:start + len(mark) + FINE_PAD]
    reference = np.zeros(len(segment))
    reference[FINE_PAD:FINE_PAD + len(mark)] = mark
    size = fft.next_fast_len(2 * len(segment))
    cross = polarity * fft.rfft(segment, size) * np.conj(fft.rfft(reference, size))
    f = fft.rfftfreq(size, 1.0 / fs)
    band = (f >= DELAY_BAND_HZ[0]) & (f <= DELAY_BAND_HZ[1])
    phase = np.unwrap(np.angle(cross[band]))
    weight = np.sqrt(np.abs(cross[band]))
    design = np.stack([np.ones(band.sum()), -2.0 * np.pi * f[band] / fs], axis=1)
    solution, *_ = np.linalg.lstsq(design * weight[:, None], phase * weight, rcond=None)
    return start + float(solution[1])


def _read(path):
    try:
        return wav_files.read(path)
    except wav_files.WavError as e:
        raise BadInput(str(e))


def read_capture(path):
    """The capture signal and its layout, checked against the signal vexo-capture makes."""
    rate, data = _read(path)
    problem = capture_signal.check_rate(rate)
    wanted, layout = capture_signal.make(rate) if problem is None else (None, None)
    matches = (problem is None and data.shape == (len(wanted), 1)
               and np.sum((data[:, 0] - wanted) ** 2) < 1e-5 * np.sum(wanted ** 2))
    if not matches:
        raise BadInput(f"{path} is not the capture signal that this version of vexo-capture writes "
                       f"(were the capture and the recording given the other way round?)")
    return rate, data[:, 0], layout


def _mark_search_range(layout, fs):
    start = layout["start mark"][0]
    return start - int(0.25 * fs), start + int(MOST_LATENCY_SECONDS * fs)


def _choose_channel(path, data, marks, channel):
    """The recording's channel to train on, or a one-line problem when the machine is not where
    it should be. marks[c] is (position, correlation) of the start mark in channel c."""
    names = ("left", "right")
    if data.shape[1] == 1:
        return 0, "mono"
    holds = [abs(rho) >= MARK_FOUND for _, rho in marks]
    if channel is not None:
        c = names.index(channel)
        if not holds[c] and holds[1 - c]:
            raise BadInput(f"{path} holds the capture signal in its {names[1 - c]} channel, not in the "
                           f"{channel} one: pass --channel {names[1 - c]}")
        return c, channel
    if holds[0] and holds[1] and marks[0][1] * marks[1][1] < 0:
        raise BadInput(f"the two channels of {path} hold the capture signal in opposite polarity "
                       f"(one of them is wired inverted): record the machine in one channel, or pass "
                       f"--channel left or --channel right")
    if holds[1] and not holds[0]:
        raise BadInput(f"{path} holds the capture signal in its right channel and not in the left: "
                       f"pass --channel right, or record the machine in the left channel")
    return 0, "left"


def check(capture_path, recording_path, channel=None):
    """Reads and checks the pair, in the order a user's mistakes are best explained, and lines
    the recording up. Every problem is raised as BadInput with one line."""
    fs, capture, layout = read_capture(capture_path)
    rate, data = _read(recording_path)
    notes = []
    if rate != fs:
        raise BadInput(f"{recording_path} is at {rate} Hz but {capture_path} at {fs} Hz: record the "
                       f"machine at the rate of the capture signal")
    if data.shape[1] > 2:
        raise BadInput(f"{recording_path} has {data.shape[1]} channels: record the machine in one "
                       f"(or in the left of two)")

    shortest = layout["end mark"][1]
    longest = layout.length + int(LONGEST_EXTRA_SECONDS * fs)
    if not shortest <= len(data) <= longest:
        raise BadInput(f"{recording_path} lasts {duration(len(data), fs)}, but a recording of this "
                       f"{duration(layout.length, fs)} capture signal lasts {duration(shortest, fs)} to "
                       f"{duration(longest, fs)}: record from before the signal starts until after it "
                       f"ends, and trim nothing")

    peak = float(np.max(np.abs(data)))
    if dbfs(peak) < SILENT_DBFS:
        raise BadInput(f"{recording_path} is silent (its peak is {dbfs(peak):.0f} dBFS): check that the "
                       f"machine's output reaches the recorder")

    start_mark = capture[layout["start mark"][0]:layout["start mark"][1]]
    lo, hi = _mark_search_range(layout, fs)
    marks = [find_mark(data[:, c], start_mark, lo, hi) for c in range(data.shape[1])]
    c, channel_name = _choose_channel(recording_path, data, marks, channel)
    recording = data[:, c]
    if data.shape[1] == 2:
        notes.append(f"{recording_path} is stereo: training on its {channel_name} channel")

    at_full_scale = np.flatnonzero(np.abs(recording) >= FULL_SCALE)
    if len(at_full_scale) >= CLIPPED_SAMPLES:
        raise BadInput(f"{recording_path} clips: {len(at_full_scale)} samples reach full scale, the first "
                       f"at {duration(at_full_scale[0], fs)}; turn the recording level (or the machine's "
                       f"output) down and record again")

    position, rho = marks[c]
    if abs(rho) < MARK_FOUND:
        raise BadInput(f"{recording_path} is not a recording of this capture signal: its start mark is "
                       f"not there (record the file vexo-capture wrote, at its rate, unchanged)")
    polarity = 1 if rho > 0 else -1
    start_latency = fine_position(recording, start_mark, position, fs, polarity) - layout["start mark"][0]

    end_mark = capture[layout["end mark"][0]:layout["end mark"][1]]
    expected = layout["end mark"][0] + int(round(start_latency))
    if expected + len(end_mark) + FINE_PAD > len(recording):
        raise BadInput(f"{recording_path} stops {duration(expected + len(end_mark) + FINE_PAD - len(recording), fs)} "
                       f"before the capture signal ends: record until after it has ended, and trim nothing")
    search = int(END_MARK_SEARCH_SECONDS * fs)
    end_position, end_rho = find_mark(recording, end_mark, expected - search, expected + search)
    if abs(end_rho) < MARK_FOUND or end_rho * rho < 0:
        raise BadInput(f"{recording_path} is not a recording of this capture signal: its end mark is not "
                       f"where its start mark puts it (record the file vexo-capture wrote, at its rate, "
                       f"unchanged, in one take)")
    end_latency = fine_position(recording, end_mark, end_position, fs, polarity) - layout["end mark"][0]

    half_mark = len(start_mark) / 2
    alignment = Alignment(start_latency, end_latency, layout["start mark"][0] + half_mark,
                          layout["end mark"][0] + half_mark, polarity)
    if abs(alignment.drift_samples) > DRIFT_WARNING_SAMPLES:
        notes.append(f"warning: the two alignment marks disagree by {alignment.drift_samples:+.2f} samples "
                     f"({alignment.drift_ppm:+.1f} ppm): the machine's clock and the recorder's drifted "
                     f"apart; the recording is lined up along its length from both marks")

    pair = Pair(fs, capture, layout, recording, alignment, notes)
    a, b = layout["training"]
    lined_up = pair.lined_up(0.0, a, b)
    body = float(np.dot(capture[a:b], lined_up) / math.sqrt(np.dot(capture[a:b], capture[a:b])
                                                            * max(np.dot(lined_up, lined_up), 1e-30)))
    if body < SIGNAL_FOUND:
        raise BadInput(f"{recording_path} is not a recording of this capture signal: its marks line up but "
                       f"the signal between them does not (record the file vexo-capture wrote, unchanged)")
    return pair
