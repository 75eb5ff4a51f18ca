"""vexo-capture and vexo-train as a user runs them: help, versions and bad arguments; the pairs of
capture and recording that users get wrong; and a whole capture of a synthetic machine, trained
within a small budget and run through vexo-render.

Usage: capture_test.py VEXO_CAPTURE VEXO_TRAIN VEXO_RENDER TestCaseName
Every run gets a scratch HOME, so the presets the processor writes never reach the user's folders.
"""

import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy as np
from scipy import signal
from scipy.io import wavfile

VEXO_CAPTURE = ""
VEXO_TRAIN = ""
VEXO_RENDER = ""

RATE = 48000

# The synthetic machine: not the reference the built-in models learnt (tools/train/machine.py),
# but an inverting stage with soft clipping, a resonant low-pass near 8 kHz, the latency of an
# audio interface and a little noise.
LATENCY = 37
LOW_PASS_HZ = 8000.0
LOW_PASS_Q = 1.5
CLIP_SLOPE = 1.6
NOISE_DBFS = -80.0

# The held-out ESR a budget of TRAINING_MINUTES reaches on this machine. Measured on the project
# machine (2 cores shared with other work): 0.0028 to 0.0095 over four seeds, with 220 to 300
# updates in the time; the bound leaves room for a slower machine, which gets fewer updates.
TRAINING_MINUTES = 2.0
HELD_OUT_ESR_BOUND = 0.02
# vexo-render with the captured model at the default settings (Dry Mix 100) against the machine
# itself, 2 samples late as the dry path is, above 500 Hz: measured 0.0009 to 0.0019 with the
# models of those four seeds. The rest is the model's error and the plug-in's tone low-pass.
RENDERED_ESR_ABOVE_HZ = 500.0
RENDERED_ESR_BOUND = 0.01
DRY_MIX_DIP_DB = 1.5


def biquad_low_pass(hz, q, fs):
    w = 2.0 * math.pi * hz / fs
    alpha = math.sin(w) / (2.0 * q)
    b = np.array([(1.0 - math.cos(w)) / 2.0, 1.0 - math.cos(w), (1.0 - math.cos(w)) / 2.0])
    a = np.array([1.0 + alpha, -2.0 * math.cos(w), 1.0 - alpha])
    return b / a[0], a / a[0]


def synthetic_machine(x, fs, latency=LATENCY, noise=True):
    y = -np.tanh(CLIP_SLOPE * x) / CLIP_SLOPE
    y = signal.lfilter(*biquad_low_pass(LOW_PASS_HZ, LOW_PASS_Q, fs), y)
    y = np.concatenate([np.zeros(latency), y])[:len(x)]
    if noise:
        y = y + 10 ** (NOISE_DBFS / 20) * np.random.default_rng(11).standard_normal(len(y))
    return y


def machine_group_delay(fs):
    """The low-pass's group delay over the band in which vexo-train measures latency (100 Hz to
    3 kHz), in samples."""
    return signal.group_delay(biquad_low_pass(LOW_PASS_HZ, LOW_PASS_Q, fs),
                              w=np.linspace(100.0, 3000.0, 30), fs=fs)[1]


def programme(fs, seconds, seed):
    """Music-like material unlike the capture signal: a note with a kick every half second, over
    a little hiss."""
    rng = np.random.default_rng(seed)
    x = 0.02 * rng.standard_normal(int(seconds * fs))
    note = int(0.5 * fs)
    t = np.arange(note) / fs
    for start in range(0, len(x) - note + 1, note):
        f0 = 110.0 * 2 ** (rng.integers(0, 36) / 12)
        tone = sum(np.sin(2 * np.pi * f0 * h * t) / h for h in range(1, 8))
        kick = 2.0 * np.sin(2 * np.pi * 50 * t) * np.exp(-20 * t)
        x[start:start + note] += tone * np.exp(-3 * t) + kick
    return 0.7 * x / np.max(np.abs(x))


def delayed(x, samples):
    """x delayed by a fraction of a sample or more, band-limited (circular: the first samples get
    the last ones)."""
    f = np.fft.rfftfreq(len(x))
    return np.fft.irfft(np.fft.rfft(x) * np.exp(-2j * np.pi * f * samples), len(x))


def delay_between(x, y, fs, low_hz, high_hz):
    """How late y is against x, in samples: the lag, to a hundredth of a sample, at which their
    cross-correlation over the band peaks."""
    cross = np.fft.rfft(y) * np.conj(np.fft.rfft(x))
    f = np.fft.rfftfreq(len(x), 1.0 / fs)
    band = (f >= low_hz) & (f <= high_hz)
    lags = np.arange(-8.0, 8.0, 0.01)
    correlation = np.real(np.exp(2j * np.pi * np.outer(lags, f[band]) / fs) @ cross[band])
    return lags[int(np.argmax(correlation))]


def esr(target, output):
    return float(np.sum((target - output) ** 2) / np.sum(target ** 2))


def read_float(path):
    rate, data = wavfile.read(path)
    if data.dtype.kind == "i":
        data = data / float(-np.iinfo(data.dtype).min)
    return rate, data.astype(np.float64)


class Scratch:
    """A temporary folder with its own HOME, removed afterwards."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="vexo-capture-test-")
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def run(self, program, *args, timeout=600):
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        return subprocess.run([program, *args], cwd=self.root, env=env, capture_output=True,
                              text=True, timeout=timeout)

    def files(self):
        """Every file under the folder but the scratch HOME."""
        found = set()
        for folder, dirs, names in os.walk(self.root):
            dirs[:] = [d for d in dirs if os.path.join(folder, d) != self.home]
            found.update(os.path.relpath(os.path.join(folder, n), self.root) for n in names)
        return found

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


class ProblemChecks:
    def assertRefused(self, scratch, result, phrase, before):
        """Exit code 2, one line on stderr naming the problem, nothing on stdout, nothing written."""
        self.assertEqual(result.returncode, 2, result.stderr + result.stdout)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertRegex(lines[0], r"^vexo-(capture|train): ")
        self.assertIn(phrase, lines[0])
        self.assertEqual(result.stdout, "")
        self.assertEqual(scratch.files(), before)


class Commands(unittest.TestCase, ProblemChecks):
    """Help, version and bad arguments of both commands."""

    def setUp(self):
        self.scratch = Scratch()

    def tearDown(self):
        self.scratch.close()

    def test_help_says_how_to_record_and_train(self):
        for program, phrases in ((VEXO_CAPTURE, ["same rate", "Trim nothing", "vexo-train"]),
                                 (VEXO_TRAIN, ["--minutes", "--seed", "--name", "ESR", "Dry Mix"])):
            result = self.scratch.run(program, "--help")
            self.assertEqual(result.returncode, 0, result.stderr)
            for phrase in phrases:
                self.assertIn(phrase, result.stdout)

    def test_version_is_the_product_version(self):
        rendered = self.scratch.run(VEXO_RENDER, "--version")
        self.assertEqual(rendered.returncode, 0)
        version = rendered.stdout.split()[-1]
        for program, name in ((VEXO_CAPTURE, "vexo-capture"), (VEXO_TRAIN, "vexo-train")):
            result = self.scratch.run(program, "--version")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout.strip(), f"{name} {version}")

    def test_bad_arguments(self):
        cases = [
            (VEXO_CAPTURE, ["--rate", "8000"], "22050"),
            (VEXO_CAPTURE, ["--rate", "fast"], "--rate"),
            (VEXO_CAPTURE, ["--format", "8"], "--format"),
            (VEXO_CAPTURE, ["-o", "no/such/folder/capture.wav"], "does not exist"),
            (VEXO_CAPTURE, ["--loud"], "--loud"),
            (VEXO_TRAIN, [], "required"),
            (VEXO_TRAIN, ["c.wav", "r.wav", "--minutes", "0"], "--minutes"),
            (VEXO_TRAIN, ["c.wav", "r.wav", "--minutes", "ten"], "--minutes"),
            (VEXO_TRAIN, ["c.wav", "r.wav", "--seed", "-1"], "--seed"),
            (VEXO_TRAIN, ["c.wav", "r.wav", "--updates", "many"], "--updates"),
            (VEXO_TRAIN, ["c.wav", "r.wav", "--channel", "middle"], "--channel"),
            (VEXO_TRAIN, ["c.wav", "r.wav", "-o", "no/such/folder/m.json"], "does not exist"),
            (VEXO_TRAIN, ["c.wav", "r.wav", "-o", "r.wav"], "overwrite an input"),
            (VEXO_TRAIN, ["c.wav", "r.wav"], "c.wav does not exist"),
        ]
        before = self.scratch.files()
        for program, args, phrase in cases:
            with self.subTest(program=os.path.basename(program), args=args):
                self.assertRefused(self.scratch, self.scratch.run(program, *args), phrase, before)


class BadPairs(unittest.TestCase, ProblemChecks):
    """What users get wrong when they record: each pair is refused before any training, in one
    line, with exit code 2 and nothing written."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        made = cls.scratch.run(VEXO_CAPTURE, "-o", "capture.wav")
        assert made.returncode == 0, made.stderr
        fs, cls.capture = read_float(cls.scratch.path("capture.wav"))
        assert fs == RATE
        cls.good = synthetic_machine(cls.capture, fs)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.close()

    def test_bad_pairs(self):
        n = len(self.capture)
        recordings = {
            "44100.wav": (self.good, 44100),
            "first-minute.wav": (self.good[:60 * RATE], RATE),
            "two-seconds-late.wav": (synthetic_machine(self.capture, RATE, latency=2 * RATE), RATE),
            "hot.wav": (np.clip(3 * self.good, -1, 1), RATE),
            "quiet.wav": (self.good * 1e-4, RATE),
            "right.wav": (np.stack([np.zeros(n), self.good], 1), RATE),
            "inverted-leg.wav": (np.stack([self.good, -self.good], 1), RATE),
            "three.wav": (np.stack([self.good] * 3, 1), RATE),
            "song.wav": (synthetic_machine(programme(RATE, n / RATE, seed=3), RATE), RATE),
            "good.wav": (self.good, RATE),
        }
        for name, (data, rate) in recordings.items():
            wavfile.write(self.scratch.path(name), rate, np.asarray(data, dtype=np.float32))
        with open(self.scratch.path("notes.txt"), "w") as f:
            f.write("levels: -12 dB\n")
        cases = [
            ("rates differ", "capture.wav", "44100.wav", "44100 Hz"),
            ("too short", "capture.wav", "first-minute.wav", "lasts 1:00.0"),
            ("stops before the signal ends", "capture.wav", "two-seconds-late.wav", "stops"),
            ("clips", "capture.wav", "hot.wav", "clips"),
            ("silent", "capture.wav", "quiet.wav", "silent"),
            ("machine in the right channel", "capture.wav", "right.wav", "right channel"),
            ("channels inverted against each other", "capture.wav", "inverted-leg.wav", "opposite polarity"),
            ("three channels", "capture.wav", "three.wav", "3 channels"),
            ("a recording of something else", "capture.wav", "song.wav",
             "not a recording of this capture signal"),
            ("capture and recording swapped", "good.wav", "capture.wav", "not the capture signal"),
            ("not a WAV file", "capture.wav", "notes.txt", "not a WAV file"),
        ]
        before = self.scratch.files()
        for name, capture, recording, phrase in cases:
            with self.subTest(name):
                # A short budget, so that a pair wrongly let through costs a minute, not ten.
                result = self.scratch.run(VEXO_TRAIN, capture, recording, "-o", "m.json", "--minutes", "1")
                self.assertRefused(self.scratch, result, phrase, before)


    def test_clocks_that_drift_apart_are_warned_of_and_followed(self):
        # The recorder's clock runs 20 ppm slow against the player's: the recording stretches.
        stretch = 20e-6
        n = len(self.capture)
        heard = np.interp(np.arange(int(n * (1 + stretch))) / (1 + stretch), np.arange(n), self.capture)
        wavfile.write(self.scratch.path("drifted.wav"), RATE,
                      synthetic_machine(heard, RATE).astype(np.float32))
        result = self.scratch.run(VEXO_TRAIN, "capture.wav", "drifted.wav", "-o", "drifted.json",
                                  "--updates", "0")
        self.assertEqual(result.returncode, 0, result.stderr)
        found = re.search(r"warning: the two alignment marks disagree by ([-+0-9.]+) samples "
                          r"\(([-+0-9.]+) ppm\)", result.stderr)
        self.assertIsNotNone(found, result.stderr)
        # The marks' centres lie 0.75 s and 0.75 s + 2:09.4 into the signal.
        marks_apart = 129.4 * RATE
        self.assertAlmostEqual(float(found.group(1)), stretch * marks_apart, delta=0.2)
        self.assertAlmostEqual(float(found.group(2)), 1e6 * stretch, delta=0.1)


class SyntheticMachine(unittest.TestCase):
    """A whole capture: vexo-capture, the synthetic machine applied in numpy, vexo-train within a
    small budget, and the document in vexo-render."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        made = cls.scratch.run(VEXO_CAPTURE, "-o", "capture.wav")
        assert made.returncode == 0, made.stderr
        fs, capture = read_float(cls.scratch.path("capture.wav"))
        # Recorded from the moment playback starts, and for half a second after it ends.
        recording = synthetic_machine(np.concatenate([capture, np.zeros(fs // 2)]), fs)
        wavfile.write(cls.scratch.path("recording.wav"), fs, recording.astype(np.float32))
        cls.trained = cls.scratch.run(VEXO_TRAIN, "capture.wav", "recording.wav", "-o", "my-machine.json",
                                      "--minutes", str(TRAINING_MINUTES), "--seed", "1", timeout=900)
        print(cls.trained.stdout, file=sys.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.close()

    def test_training_reports_latency_polarity_and_esr(self):
        out = self.trained.stdout
        self.assertEqual(self.trained.returncode, 0, self.trained.stderr + out)
        latency = float(re.search(r"latency ([-0-9.]+) samples", out).group(1))
        # The interface's samples and the machine's own filter.
        low, high = LATENCY + machine_group_delay(RATE).min(), LATENCY + machine_group_delay(RATE).max()
        self.assertTrue(low - 0.05 <= latency <= high + 0.05, f"latency {latency}, expected {low:.2f} to {high:.2f}")
        self.assertIn("polarity inverted", out)
        self.assertNotIn("warning", self.trained.stderr)  # one clock: the marks agree
        held_out = float(re.search(r"^ESR ([0-9.e-]+) ", out, re.MULTILINE).group(1))
        self.assertLess(held_out, HELD_OUT_ESR_BOUND, out)

    def test_document_and_report_are_written_whole(self):
        self.assertEqual(self.trained.returncode, 0, self.trained.stderr)
        with open(self.scratch.path("my-machine.json")) as f:
            document = json.load(f)
        data = document["model_data"]
        self.assertEqual((data["input_size"], data["hidden_size"], data["unit_type"]), (1, 40, "LSTM"))
        self.assertEqual((data["sample_rate"], data["name"]), (RATE, "my-machine"))
        self.assertEqual(np.array(document["state_dict"]["rec.weight_hh_l0"]).shape, (160, 40))
        with open(self.scratch.path("my-machine-report.png"), "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertFalse([n for n in self.scratch.files() if n.endswith(".part")])

    def render(self, source, mix):
        name = f"out-{mix}.wav"
        result = self.scratch.run(VEXO_RENDER, source, "-o", name, "--model", "my-machine.json",
                                  "--set", f"drymixKnob={mix}", "--quiet")
        self.assertEqual(result.returncode, 0, result.stderr)
        return read_float(self.scratch.path(name))[1]

    def test_plug_in_sounds_like_the_machine_in_time_with_its_dry_path(self):
        self.assertEqual(self.trained.returncode, 0, self.trained.stderr)
        x = programme(RATE, 4.0, seed=5)
        wavfile.write(self.scratch.path("programme.wav"), RATE, x.astype(np.float32))
        levels = {}
        for mix in (0, 50, 100):
            y = self.render("programme.wav", mix)
            levels[mix] = 10 * math.log10(np.mean(y[RATE // 2:] ** 2))
            if mix == 100:
                processed = y
        quieter = min(levels[0], levels[100])
        self.assertGreater(levels[50], quieter - DRY_MIX_DIP_DB, levels)

        # The processed path is the machine, the right way up and as late as the dry path
        # (2 samples). Below 1 kHz the plug-in's DC blocker and high-pass (both at 10 Hz, on the
        # processed path only) turn its phase ahead, with any model: the comparisons leave
        # those frequencies out.
        skip = RATE // 2
        lateness = delay_between(x[skip:], processed[skip:], RATE, 1000.0, 3000.0)
        self.assertLess(abs(lateness - 2.0), 0.25, lateness)
        self.assertGreater(np.dot(processed[skip:], np.roll(x, 2)[skip:]), 0.0)
        # vexo-train turned the machine the right way up and took out the interface's latency.
        machine = -synthetic_machine(x, RATE, latency=0, noise=False)
        expected = delayed(machine, 2.0 - np.mean(machine_group_delay(RATE)))
        above = signal.butter(4, RENDERED_ESR_ABOVE_HZ, "highpass", fs=RATE, output="sos")
        rendered_esr = esr(signal.sosfiltfilt(above, expected[skip:]), signal.sosfiltfilt(above, processed[skip:]))
        self.assertLess(rendered_esr, RENDERED_ESR_BOUND)

    def test_same_seed_and_updates_give_the_same_document(self):
        documents = []
        for name in ("again-1.json", "again-2.json"):
            result = self.scratch.run(VEXO_TRAIN, "capture.wav", "recording.wav", "-o", name,
                                      "--name", "again", "--updates", "20", "--seed", "4")
            self.assertEqual(result.returncode, 0, result.stderr)
            # The document holds trained weights, not the untrained start.
            self.assertIn("20 updates", result.stdout)
            self.assertIn("best at update 20,", result.stdout)
            with open(self.scratch.path(name), "rb") as f:
                documents.append(f.read())
        self.assertEqual(documents[0], documents[1])


if __name__ == "__main__":
    VEXO_CAPTURE, VEXO_TRAIN, VEXO_RENDER = (os.path.abspath(p) for p in sys.argv[1:4])
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(globals()[sys.argv[4]])
    outcome = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if outcome.wasSuccessful() else 1)
