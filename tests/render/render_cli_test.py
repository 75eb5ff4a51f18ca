"""Command-line behaviour of vexo-render: bad input, clamping, presets against --set, mono and
stereo files, the model chosen for each rate, the built-in demo, and batches of files and folders.

Usage: render_cli_test.py VEXO_RENDER RESOURCES_DIR TestCaseName
Every run gets a scratch HOME, so the presets the processor writes never reach the user's folders.
"""

import base64
import json
import os
import pty
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import warnings
import wave

import numpy as np
from scipy.io import wavfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "hosts"))
import vexo_state  # noqa: E402  the saved state's stream format, shared with the host tests

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import aifc  # deprecated, but the only AIFF writer in Debian's Python

VEXO_RENDER = ""
RESOURCES = ""


class Scratch:
    """A temporary folder with its own HOME, removed afterwards."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="vexo-render-test-")
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def env(self):
        """The environment every run gets: this scratch folder as HOME and as the config home."""
        return dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"))

    def run(self, *args, cwd=None):
        return subprocess.run([VEXO_RENDER, *args], cwd=cwd or self.root, env=self.env(),
                              capture_output=True, text=True, timeout=300)

    def default_preset(self):
        """The "Default.rcp" the processor itself writes into the preset folder on start."""
        return os.path.join(self.home, ".config", "Application Support", "Marrowtone", "Presets",
                            "Vexo", "Default.rcp")

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def test_signal(rate, seconds, channels, seed=7):
    """Tones, a sweep and a little noise: enough to drive the model and the filters."""
    t = np.arange(int(rate * seconds)) / rate
    rng = np.random.default_rng(seed)
    left = 0.4 * np.sin(2 * np.pi * 110 * t) + 0.2 * np.sin(2 * np.pi * (300 + 2000 * t) * t) \
        + 0.05 * rng.standard_normal(t.size)
    right = 0.3 * np.sin(2 * np.pi * 165 * t + 0.5) + 0.05 * rng.standard_normal(t.size)
    data = np.stack([left, right], axis=1)[:, :channels]
    return np.clip(data, -0.95, 0.95)


def write_pcm(path, data, rate, sample_width=2, aiff=False):
    """Writes integer PCM (WAV little-endian, AIFF big-endian); returns the samples as written."""
    scale = 2 ** (8 * sample_width - 1) - 1
    ints = np.round(data * scale).astype(np.int32)
    if aiff:
        frames = ints.astype(">i4").view(np.uint8).reshape(-1, 4)[:, 4 - sample_width:].tobytes()
        opener = aifc.open
    else:
        frames = ints.astype("<i4").view(np.uint8).reshape(-1, 4)[:, :sample_width].tobytes()
        opener = wave.open
    with opener(path, "wb") as f:
        f.setnchannels(data.shape[1])
        f.setsampwidth(sample_width)
        f.setframerate(rate)
        f.writeframes(frames)
    return ints.astype(np.float64) / scale


def read_float_wav(path):
    rate, data = wavfile.read(path)
    assert data.dtype == np.float32, f"{path} is {data.dtype}, not 32-bit float"
    return rate, data.reshape(len(data), -1)


def patched_preset(preset_bytes, values):
    """A copy of a saved state with some parameters' stored values replaced. Each "value" is a
    double property right after the parameter's "id" in the value-tree stream."""
    out = preset_bytes
    for parameter_id, value in values.items():
        pattern = re.compile(rb"(\x05" + parameter_id.encode() + rb"\x00value\x00\x01\x09\x04)(.{8})", re.S)
        out, count = pattern.subn(lambda m: m.group(1) + np.float64(value).tobytes(), out)
        assert count == 1, f"{parameter_id} not found once in the preset"
    return out


def summary_field(stdout, name):
    match = re.search(rf"^{name}\s+(.*)$", stdout, re.M)
    assert match, f"no '{name}' line in:\n{stdout}"
    return match.group(1)


class Case(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()

    def tearDown(self):
        self.scratch.close()

    def render_ok(self, *args, cwd=None):
        result = self.scratch.run(*args, cwd=cwd)
        self.assertEqual(result.returncode, 0, f"vexo-render {' '.join(args)}\n{result.stderr}")
        return result


class BadInput(Case):
    """Every case: one line on stderr, exit code 2, and nothing written anywhere."""

    def test_refused_without_writing(self):
        s = self.scratch
        inputs = s.path("inputs")
        out = s.path("out")
        folder = s.path("folder.wav")
        for path in (inputs, out, folder):
            os.makedirs(path)

        song = os.path.join(inputs, "song.wav")
        write_pcm(song, test_signal(48000, 0.2, 2), 48000)
        write_pcm(os.path.join(inputs, "three.wav"), np.zeros((100, 3)), 48000)
        with open(os.path.join(inputs, "noise.wav"), "wb") as f:
            f.write(b"RIFF\x10\x00\x00\x00WAVEjunkjunkjunk" * 4)
        # Found by fuzzing: an extensible-format header stating 254 channels took the framework's
        # WAV reader into undefined behaviour.
        with open(os.path.join(inputs, "many.wav"), "wb") as f:
            f.write(base64.b64decode("UklGRqQALgBXQVZFZm10IBAAAP/+//4AgLsAAAB3AQACABAAZAAAAAAATbi4vw=="))
        # Found by fuzzing: a "cue " chunk claiming 1.4 GB made the framework's reader allocate that much.
        with open(os.path.join(inputs, "cue.wav"), "wb") as f:
            f.write(base64.b64decode("UklGRqQBANlXQVZFY3VlIGZtdFJJRiAQANL//v8AAAAAIAAACAAAtS4AAEBgAABGMgEAAFdBVkVp"
                                     "WE1M/2D//woK/4ABAAAAAAAWAEBgAABznAoALNnxVQAA"))
        with open(os.path.join(inputs, "notes.txt"), "w") as f:
            f.write("not audio\n")
        open(os.path.join(inputs, "empty.wav"), "wb").close()
        write_pcm(os.path.join(inputs, "nothing.wav"), np.zeros((0, 2)), 48000)

        # A real saved state, as the processor writes it, and broken forms of it.
        self.render_ok(song, "-o", s.path("warmup.wav"), "-q")
        os.remove(s.path("warmup.wav"))
        with open(s.default_preset(), "rb") as f:
            state = f.read()
        for name, data in {"garbage.rcp": b"\x01\x02\x03 definitely not a value tree",
                           "empty.rcp": b"",
                           "truncated.rcp": state[: len(state) // 2],
                           "other.rcp": b"Other" + state[4:]}.items():
            with open(os.path.join(inputs, name), "wb") as f:
                f.write(data)

        with open(os.path.join(RESOURCES, "S950_48.json"), "rb") as f:
            model = f.read()
        with open(os.path.join(inputs, "nan.rcp"), "wb") as f:
            f.write(patched_preset(state, {"driveKnob": float("nan")}))
        with open(os.path.join(inputs, "inf.rcp"), "wb") as f:
            f.write(patched_preset(state, {"lpKnob": float("inf")}))

        document = json.loads(model)
        document["state_dict"]["rec.weight_hh_l0"][7][3] = 1e39
        huge_weight = json.dumps(document).encode()
        document = json.loads(model)
        document["model_data"]["sample_rate"] = "fast"
        rate_as_text = json.dumps(document).encode()
        document["model_data"]["sample_rate"] = 100
        rate_too_low = json.dumps(document).encode()
        for name, data in {"broken.json": b"{ \"model_data\": [1, 2,",
                           "input-size-5.json": b"{\"model_data\":{\"input_size\":5}}",
                           "huge-weight.json": huge_weight,
                           "rate-as-text.json": rate_as_text,
                           "rate-too-low.json": rate_too_low,
                           "empty-object.json": b"{}",
                           "truncated.json": model[: len(model) // 2],
                           "image.json": b"\x89PNG\r\n\x1a\n"}.items():
            with open(os.path.join(inputs, name), "wb") as f:
                f.write(data)

        os.symlink(song, os.path.join(inputs, "link.wav"))

        def i(name):
            return os.path.join(inputs, name)

        o = os.path.join(out, "result.wav")
        cases = [
            ("missing input", [i("absent.wav"), "-o", o], "no such file"),
            ("folder as input", [inputs, "-o", o], "folder"),
            ("garbage WAV", [i("noise.wav"), "-o", o], "WAV or AIFF"),
            ("text file", [i("notes.txt"), "-o", o], "WAV or AIFF"),
            ("empty file", [i("empty.wav"), "-o", o], "WAV or AIFF"),
            ("no samples", [i("nothing.wav"), "-o", o], "no audio"),
            ("three channels", [i("three.wav"), "-o", o], "3 channels"),
            ("extensible header with 254 channels", [i("many.wav"), "-o", o], "254 channels"),
            ("metadata chunk claiming 1.4 GB", [i("cue.wav"), "-o", o], "chunk claims more bytes"),
            ("unknown parameter", [song, "-o", o, "--set", "gainKnob=1"], "unknown parameter"),
            ("ID in the wrong case", [song, "-o", o, "--set", "DriveKnob=0.5"], "unknown parameter"),
            ("word as value", [song, "-o", o, "--set", "driveKnob=loud"], "not a number"),
            ("empty value", [song, "-o", o, "--set", "driveKnob="], "not a number"),
            ("number with junk", [song, "-o", o, "--set", "driveKnob=0.5x"], "not a number"),
            ("not a number value", [song, "-o", o, "--set", "driveKnob=nan"], "not a number"),
            ("no equals sign", [song, "-o", o, "--set", "driveKnob"], "ID=VALUE"),
            ("--set without argument", [song, "-o", o, "--set"], "needs a value"),
            ("garbage preset", [song, "-o", o, "--preset", i("garbage.rcp")], "not a Vexo preset"),
            ("empty preset", [song, "-o", o, "--preset", i("empty.rcp")], "not a Vexo preset"),
            ("truncated preset", [song, "-o", o, "--preset", i("truncated.rcp")], "not a Vexo preset"),
            ("state of another type", [song, "-o", o, "--preset", i("other.rcp")], "not of Vexo"),
            ("missing preset", [song, "-o", o, "--preset", i("absent.rcp")], "no such preset"),
            ("broken JSON model", [song, "-o", o, "--model", i("broken.json")], "model document"),
            ("model without weights", [song, "-o", o, "--model", i("empty-object.json")], "model document"),
            ("truncated model", [song, "-o", o, "--model", i("truncated.json")], "model document"),
            ("binary as model", [song, "-o", o, "--model", i("image.json")], "model document"),
            ("model of input size 5", [song, "-o", o, "--model", i("input-size-5.json")], "input_size"),
            ("model weight beyond single precision", [song, "-o", o, "--model", i("huge-weight.json")],
             "rec.weight_hh_l0"),
            ("preset with a NaN value", [song, "-o", o, "--preset", i("nan.rcp")], "not a Vexo preset"),
            ("preset with an infinite value", [song, "-o", o, "--preset", i("inf.rcp")], "not a Vexo preset"),
            ("missing model", [song, "-o", o, "--model", i("absent.json")], "no such model"),
            ("model rate as text", [song, "-o", o, "--model", i("rate-as-text.json")], "sample_rate"),
            ("model rate of 100 Hz", [song, "-o", o, "--model", i("rate-too-low.json")], "sample_rate"),
            ("block zero", [song, "-o", o, "--block", "0"], "--block"),
            ("negative block", [song, "-o", o, "--block", "-64"], "--block"),
            ("fractional block", [song, "-o", o, "--block", "1.5"], "--block"),
            ("word as block", [song, "-o", o, "--block", "big"], "--block"),
            ("huge block", [song, "-o", o, "--block", "100000000"], "--block"),
            ("--block without value", [song, "-o", o, "--block"], "needs a value"),
            ("rate zero", ["-o", o, "--rate", "0"], "--rate"),
            ("rate too low", ["-o", o, "--rate", "100"], "--rate"),
            ("word as rate", ["-o", o, "--rate", "fast"], "--rate"),
            ("rate with an input file", [song, "-o", o, "--rate", "44100"], "--rate"),
            ("unknown option", [song, "-o", o, "--loud"], "unknown option"),
            ("two inputs", [song, song, "-o", o], "one input"),
            ("output is the input", [song, "-o", song], "overwrite the input"),
            ("output is the input by another path", [song, "-o", os.path.join(out, "..", "inputs", "song.wav")],
             "overwrite the input"),
            ("output is a link to the input", [song, "-o", i("link.wav")], "overwrite the input"),
            ("output folder under a file", [song, "-o", os.path.join(i("notes.txt"), "x.wav")], "cannot be created"),
            ("output not a WAV name", [song, "-o", os.path.join(out, "x.aiff")], ".wav"),
            ("output is a folder", [song, "-o", folder], "is a folder"),
        ]

        before = sorted(os.listdir(inputs))
        for label, args, message in cases:
            with self.subTest(label):
                result = s.run(*args, cwd=out)
                self.assertEqual(result.returncode, 2, f"{label}: stderr {result.stderr!r}")
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, f"{label}: {result.stderr!r}")
                self.assertTrue(lines[0].startswith("vexo-render: "), lines[0])
                self.assertIn(message, lines[0])
                self.assertEqual(result.stdout, "")
                self.assertEqual(os.listdir(out), [], f"{label} wrote {os.listdir(out)}")
                self.assertEqual(sorted(os.listdir(inputs)), before, f"{label} changed the inputs")


class DamagedInput(Case):
    """Files that claim more than they hold, and names that break lines."""

    def test_file_shorter_than_its_header_renders_what_it_holds(self):
        s = self.scratch
        rate, frames = 48000, 9600
        intact = s.path("intact.wav")
        write_pcm(intact, test_signal(rate, frames / rate, 2), rate)
        with open(intact, "rb") as f:
            data = f.read()
        data_start = data.index(b"data") + 8
        held = 6000

        for label, claim in [("claims 64 MiB", 64 << 20), ("claims 4 GB", 0xFFFFFFF0)]:
            with self.subTest(label):
                # Cut off inside a frame, with the data chunk's size claiming far more.
                cut = bytearray(data[: data_start + held * 4 + 3])
                cut[data_start - 4: data_start] = claim.to_bytes(4, "little")
                damaged = s.path("damaged.wav")
                with open(damaged, "wb") as f:
                    f.write(cut)

                result = self.render_ok(damaged, "-o", s.path("damaged-out.wav"), "-q")
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn("warning:", lines[0])
                self.assertIn(f"holds {held}", lines[0])
                self.assertLess(os.path.getsize(s.path("damaged-out.wav")), 2 * len(data))

                # The same as rendering an honest file of those frames.
                honest = s.path("honest.wav")
                with open(honest, "wb") as f:
                    f.write(data[: data_start - 4] + (held * 4).to_bytes(4, "little")
                            + data[data_start: data_start + held * 4])
                self.render_ok(honest, "-o", s.path("honest-out.wav"), "-q")
                _, damaged_out = read_float_wav(s.path("damaged-out.wav"))
                _, honest_out = read_float_wav(s.path("honest-out.wav"))
                self.assertEqual(len(damaged_out), held)
                np.testing.assert_array_equal(damaged_out, honest_out)

    def test_warning_naming_a_file_with_a_line_break_is_one_line(self):
        s = self.scratch
        intact = s.path("intact.wav")
        write_pcm(intact, test_signal(48000, 0.1, 2), 48000)
        with open(intact, "rb") as f:
            data = bytearray(f.read())
        data_start = data.index(b"data") + 8
        data[data_start - 4: data_start] = (64 << 20).to_bytes(4, "little")
        damaged = s.path("two\nlines.wav")
        with open(damaged, "wb") as f:
            f.write(data)

        result = self.render_ok(damaged, "-o", s.path("out.wav"), "-q")
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertTrue(lines[0].startswith("vexo-render: warning: "), lines[0])
        self.assertIn("two lines.wav claims", lines[0])


class OutputFolder(Case):
    """The folder of the output is made when it is missing, for one file as for a batch; one that
    cannot be made or take a file is refused in one line before anything is rendered."""

    def test_missing_folders_are_made(self):
        s = self.scratch
        write_pcm(s.path("song.wav"), test_signal(48000, 0.2, 2), 48000)
        cases = [("the demo", ["--rate", "44100", "-o", "out/demo.wav"], "out", ["demo-dry.wav", "demo.wav"]),
                 ("a file into nested folders", ["song.wav", "-o", "new/deeper/song.wav"], "new",
                  ["deeper/song.wav"])]

        for label, args, top, written in cases:
            with self.subTest(label):
                listed = self.render_ok(*args, "--dry-run")
                self.assertIn("would be written", listed.stdout)
                self.assertFalse(os.path.exists(s.path(top)), "a dry run made the folder")

                self.render_ok(*args, "-q")
                self.assertEqual(files_under(s.path(top)), written)
                for name in written:
                    _, data = read_float_wav(s.path(top, name))
                    self.assertGreater(np.abs(data).max(), 1e-3, name)

    def test_read_only_output_folder_is_refused_before_rendering(self):
        # A read-only mount stops root too, where permissions do not.
        if os.geteuid() != 0 or shutil.which("unshare") is None:
            self.skipTest("needs root and unshare to mount a read-only folder")
        s = self.scratch
        song = s.path("song.wav")
        write_pcm(song, test_signal(48000, 0.2, 2), 48000)
        folder = s.path("read-only")
        os.makedirs(folder)

        mount_and_run = 'mount -t tmpfs -o ro tmpfs "$0" && exec "$@"'
        for label, args, message in [("one file", [song, "-o", os.path.join(folder, "out.wav")], "not writable"),
                                     ("a batch", [song, "-o", folder + "/"], "not writable"),
                                     ("one file into a new folder", [song, "-o", os.path.join(folder, "new", "out.wav")],
                                      "cannot be created"),
                                     ("a batch into a new folder", [song, "-o", os.path.join(folder, "new") + "/"],
                                      "cannot be created")]:
            with self.subTest(label):
                result = subprocess.run(["unshare", "--mount", "sh", "-c", mount_and_run, folder, VEXO_RENDER, *args],
                                        env=s.env(), capture_output=True, text=True, timeout=300)
                if "mount:" in result.stderr:
                    self.skipTest(f"cannot mount here: {result.stderr.strip()}")
                self.assertEqual(result.returncode, 2, result.stderr)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn(message, lines[0])
                self.assertEqual(result.stdout, "")


class ClampedValues(Case):
    """A value outside its parameter's range is clamped to the nearest end, with a warning."""

    def test_out_of_range_values_render_as_the_range_ends(self):
        s = self.scratch
        song = s.path("song.wav")
        write_pcm(song, test_signal(48000, 0.5, 2), 48000)
        cases = [("driveKnob", "5", "1"), ("drymixKnob", "-20", "0"), ("lpKnob", "50", "100"),
                 ("autoGainButton", "3", "1"), ("intrimKnob", "-40", "-12")]

        for parameter, outside, end in cases:
            with self.subTest(parameter):
                clamped = self.render_ok(song, "-o", s.path("clamped.wav"), "--set", f"{parameter}={outside}")
                self.assertRegex(clamped.stderr, rf"^vexo-render: warning: {parameter} = {outside} is outside .* using {end}\n$")
                exact = self.render_ok(song, "-o", s.path("exact.wav"), "--set", f"{parameter}={end}")
                self.assertEqual(exact.stderr, "")
                np.testing.assert_array_equal(read_float_wav(s.path("clamped.wav"))[1],
                                              read_float_wav(s.path("exact.wav"))[1])


class PresetAndSet(Case):
    """A preset and the same values given with --set render the same audio; --set wins over a preset."""

    values = {"driveKnob": 0.62, "distruktSlider": 0.35, "intrimKnob": -3.5, "outtrimKnob": 2.0,
              "drymixKnob": 80.0, "lpKnob": 9000.0, "hpKnob": 60.0, "autoGainButton": 1.0, "monoButton": 0.0}

    def test_preset_equals_set(self):
        s = self.scratch
        song = s.path("song.wav")
        write_pcm(song, test_signal(48000, 1.0, 2), 48000)

        self.render_ok(song, "-o", s.path("default.wav"), "-q")
        with open(s.default_preset(), "rb") as f:
            state = f.read()
        with open(s.path("mine.rcp"), "wb") as f:
            f.write(patched_preset(state, self.values))

        sets = [arg for k, v in self.values.items() for arg in ("--set", f"{k}={v}")]
        self.render_ok(song, "-o", s.path("preset.wav"), "--preset", s.path("mine.rcp"), "-q")
        self.render_ok(song, "-o", s.path("set.wav"), *sets, "-q")

        default = read_float_wav(s.path("default.wav"))[1]
        by_preset = read_float_wav(s.path("preset.wav"))[1]
        by_set = read_float_wav(s.path("set.wav"))[1]
        self.assertGreater(np.abs(by_preset - default).max(), 1e-3, "the preset changed nothing")
        np.testing.assert_allclose(by_preset, by_set, rtol=0, atol=1e-7)

        # --set applies after the preset, so it overrides what the preset holds.
        self.render_ok(song, "-o", s.path("both.wav"), "--preset", s.path("mine.rcp"),
                       "--set", "drymixKnob=30", "-q")
        sets_overridden = [arg for k, v in dict(self.values, drymixKnob=30.0).items()
                           for arg in ("--set", f"{k}={v}")]
        self.render_ok(song, "-o", s.path("both-set.wav"), *sets_overridden, "-q")
        np.testing.assert_allclose(read_float_wav(s.path("both.wav"))[1],
                                   read_float_wav(s.path("both-set.wav"))[1], rtol=0, atol=1e-7)


class ChannelsAndFormats(Case):
    """Mono stays mono and stereo stays stereo, at the input's rate and length, from WAV or AIFF."""

    def test_layouts_and_formats(self):
        s = self.scratch
        cases = [("mono 16-bit WAV", 1, 2, False, 48000),
                 ("stereo 24-bit WAV", 2, 3, False, 44100),
                 ("mono AIFF", 1, 2, True, 96000),
                 ("stereo AIFF", 2, 2, True, 22050)]

        for label, channels, width, aiff, rate in cases:
            with self.subTest(label):
                # An odd length, so the last block is a short one.
                name = s.path(f"in{channels}{width}.{'aiff' if aiff else 'wav'}")
                write_pcm(name, test_signal(rate, 0.3, channels)[:-37], rate, width, aiff)
                self.render_ok(name, "-q")
                out_rate, out = read_float_wav(name.rsplit(".", 1)[0] + "-vexo.wav")
                self.assertEqual(out_rate, rate)
                self.assertEqual(out.shape, (int(rate * 0.3) - 37, channels))
                self.assertTrue(np.isfinite(out).all())
                self.assertGreater(np.abs(out[len(out) // 2:]).max(), 1e-3)

    def test_mono_file_is_processed_like_each_side_of_a_stereo_one(self):
        s = self.scratch
        mono = test_signal(48000, 0.5, 1)
        write_pcm(s.path("mono.wav"), mono, 48000)
        write_pcm(s.path("twin.wav"), np.repeat(mono, 2, axis=1), 48000)
        self.render_ok(s.path("mono.wav"), "-q")
        self.render_ok(s.path("twin.wav"), "-q")
        mono_out = read_float_wav(s.path("mono-vexo.wav"))[1]
        twin_out = read_float_wav(s.path("twin-vexo.wav"))[1]
        self.assertEqual(mono_out.shape[1], 1)
        np.testing.assert_array_equal(mono_out[:, 0], twin_out[:, 0])
        np.testing.assert_array_equal(mono_out[:, 0], twin_out[:, 1])

    def test_output_is_aligned_like_a_host_without_delay_compensation(self):
        """With the dry share alone, output sample i is input sample i - 2 from the very first
        sample of the file to the very last: the render starts at full level."""
        s = self.scratch
        rate = 48000
        dry = write_pcm(s.path("in.wav"), test_signal(rate, 1.0, 2)[:-100], rate, 3)
        self.render_ok(s.path("in.wav"), "-o", s.path("out.wav"), "--set", "drymixKnob=0", "--block", "300", "-q")
        out = read_float_wav(s.path("out.wav"))[1]
        self.assertEqual(len(out), len(dry))
        np.testing.assert_array_equal(out[:2], 0.0)
        # Within the 24-bit reader's rounding (a float ulp), and not ramping anywhere.
        np.testing.assert_allclose(out[2:], dry[:-2], rtol=0, atol=2e-7)


class SettledStart(Case):
    """A render sounds like a host that has been playing: no fade-in beyond the processor's
    three-block start-up fade, at any setting of the gains."""

    def test_level_is_steady_from_the_start(self):
        s = self.scratch
        rate, block = 48000, 512
        rng = np.random.default_rng(3)
        noise = np.clip(0.25 * rng.standard_normal((2 * rate, 2)), -0.95, 0.95)
        cases = [("defaults", []),
                 ("hot drive, auto gain on, trims moved", ["--set", "driveKnob=0.9", "--set", "autoGainButton=1",
                                                          "--set", "intrimKnob=-6", "--set", "outtrimKnob=4"]),
                 ("half dry", ["--set", "drymixKnob=50"])]
        write_pcm(s.path("noise.wav"), noise, rate, 3)

        for label, settings in cases:
            with self.subTest(label):
                self.render_ok(s.path("noise.wav"), "-o", s.path("out.wav"), "--block", str(block), "-q", *settings)
                out = read_float_wav(s.path("out.wav"))[1].astype(np.float64)
                start = 3 * block  # after the start-up fade
                first = out[start:start + rate // 10]
                rest = out[start + rate // 10:]
                difference = 10 * np.log10(np.mean(first ** 2) / np.mean(rest ** 2))
                self.assertLess(abs(difference), 0.5, f"first 100 ms {difference:+.2f} dB against the rest")


class ModelChoice(Case):
    """The summary names the model document the processor chose for the file's rate."""

    def test_model_for_each_rate(self):
        s = self.scratch
        cases = [(44100, "S950_44.json"), (48000, "S950_48.json"), (88200, "S950_88.json"),
                 (96000, "S950_96.json"), (192000, "SP1200_192.json"),
                 (22050, "S950_44.json, resampled 22050 -> 44100 Hz"),
                 (8000, "S950_44.json, resampled 8000 -> 44100 Hz"),
                 (176400, "S950_96.json, resampled 176400 -> 96000 Hz")]

        for rate, document in cases:
            with self.subTest(rate=rate):
                write_pcm(s.path("in.wav"), test_signal(rate, 0.05, 2), rate)
                result = self.render_ok(s.path("in.wav"))
                self.assertEqual(summary_field(result.stdout, "model"), document)

        result = self.render_ok("--rate", "44100", "-o", s.path("demo.wav"))
        self.assertEqual(summary_field(result.stdout, "model"), "S950_44.json")

        # A batch counts the files per model and per resampling.
        batch = s.path("batch")
        os.makedirs(batch)
        for name, rate in (("a.wav", 22050), ("b.wav", 44100), ("c.wav", 22050)):
            write_pcm(os.path.join(batch, name), test_signal(rate, 0.05, 2), rate)
        result = self.render_ok(batch, "-o", s.path("batch-out") + "/")
        self.assertEqual(summary_field(result.stdout, "model"),
                         "S950_44.json (1 file); S950_44.json, resampled 22050 -> 44100 Hz (2 files)")

    def test_model_document_replaces_the_embedded_ones(self):
        s = self.scratch
        write_pcm(s.path("in.wav"), test_signal(48000, 0.5, 2), 48000)
        self.render_ok(s.path("in.wav"), "-o", s.path("embedded.wav"), "-q")
        # The 48 kHz document itself gives the embedded sound; another document changes it.
        same = self.render_ok(s.path("in.wav"), "-o", s.path("same.wav"), "--model", os.path.join(RESOURCES, "S950_48.json"))
        other = self.render_ok(s.path("in.wav"), "-o", s.path("other.wav"), "--model", os.path.join(RESOURCES, "SP1200_192.json"))
        self.assertEqual(summary_field(same.stdout, "model"), "S950_48.json")
        self.assertEqual(summary_field(other.stdout, "model"), "SP1200_192.json")
        embedded = read_float_wav(s.path("embedded.wav"))[1]
        np.testing.assert_array_equal(read_float_wav(s.path("same.wav"))[1], embedded)
        self.assertGreater(np.abs(read_float_wav(s.path("other.wav"))[1] - embedded).max(), 1e-4)
        # A document that does not say its rate is taken as 48 kHz, and the user is told.
        self.assertEqual(same.stderr, "vexo-render: warning: S950_48.json does not say the rate it was trained "
                                      "at (\"sample_rate\" in \"model_data\"): 48000 Hz assumed\n")

    def test_model_document_runs_at_the_rate_it_says(self):
        # The 44.1 kHz document, saying its rate, at 22.05 kHz: resampled to its rate, exactly as
        # the built-in model is there.
        s = self.scratch
        with open(os.path.join(RESOURCES, "S950_44.json")) as f:
            document = json.load(f)
        document["model_data"]["sample_rate"] = 44100
        with open(s.path("mine.json"), "w") as f:
            json.dump(document, f)
        write_pcm(s.path("in.wav"), test_signal(22050, 0.5, 2), 22050)
        built_in = self.render_ok(s.path("in.wav"), "-o", s.path("built-in.wav"))
        mine = self.render_ok(s.path("in.wav"), "-o", s.path("mine.wav"), "--model", s.path("mine.json"))
        self.assertEqual(mine.stderr, "")
        self.assertEqual(summary_field(mine.stdout, "model"), "mine.json, resampled 22050 -> 44100 Hz")
        self.assertEqual(summary_field(mine.stdout, "latency"), summary_field(built_in.stdout, "latency"))
        np.testing.assert_array_equal(read_float_wav(s.path("mine.wav"))[1], read_float_wav(s.path("built-in.wav"))[1])


class ModelInPreset(Case):
    """A preset that carries a model plays it, without the document's file."""

    def test_the_preset_plays_its_model_as_the_document_would(self):
        s = self.scratch
        with open(os.path.join(RESOURCES, "S950_44.json")) as f:
            document = json.load(f)
        document["model_data"]["sample_rate"] = 44100
        text = json.dumps(document).encode()
        with open(s.path("mine.json"), "wb") as f:
            f.write(text)
        with open(s.path("mine.rcp"), "wb") as f:
            f.write(vexo_state.state_with_model(text, "Mine", 44100))
        with open(s.path("damaged.rcp"), "wb") as f:
            f.write(vexo_state.state_with_model(text[: len(text) // 3], "Mine", 44100))
        write_pcm(s.path("in.wav"), test_signal(22050, 0.5, 2), 22050)

        from_preset = self.render_ok(s.path("in.wav"), "-o", s.path("preset.wav"), "--preset", s.path("mine.rcp"))
        from_file = self.render_ok(s.path("in.wav"), "-o", s.path("file.wav"), "--model", s.path("mine.json"))
        self.assertEqual(from_preset.stderr, "")
        self.assertEqual(summary_field(from_preset.stdout, "model"),
                         "Mine (saved in the preset), resampled 22050 -> 44100 Hz")
        np.testing.assert_array_equal(read_float_wav(s.path("preset.wav"))[1], read_float_wav(s.path("file.wav"))[1])

        # A batch with it, mono and stereo files at two rates, one through the resampler: each file
        # as rendered alone, though the batch settles once per rate and layout and every file
        # starts from there.
        batch = s.path("batch")
        os.makedirs(batch)
        layouts = [(22050, 1), (22050, 2), (44100, 2), (22050, 2), (44100, 1), (22050, 1)]
        for n, (rate, channels) in enumerate(layouts):
            write_pcm(os.path.join(batch, f"take{n}.wav"), test_signal(rate, 0.1 + 0.01 * n, channels, seed=n), rate)
        self.render_ok(batch, "-o", s.path("batch-out") + "/", "--preset", s.path("mine.rcp"), "--jobs", "2")
        for n in range(len(layouts)):
            alone = self.render_ok(os.path.join(batch, f"take{n}.wav"), "-o", s.path("alone.wav"), "--overwrite",
                                   "--preset", s.path("mine.rcp"))
            self.assertEqual(alone.stderr, "")
            np.testing.assert_array_equal(read_float_wav(os.path.join(s.path("batch-out"), "batch", f"take{n}.wav"))[1],
                                          read_float_wav(s.path("alone.wav"))[1], err_msg=f"take{n}")

        # A damaged model: the built-in machine plays, and vexo-render says so.
        damaged = self.render_ok(s.path("in.wav"), "-o", s.path("damaged.wav"), "--preset", s.path("damaged.rcp"))
        built_in = self.render_ok(s.path("in.wav"), "-o", s.path("built-in.wav"))
        self.assertEqual(damaged.stderr, "vexo-render: warning: the model saved in damaged.rcp, \"Mine\", is damaged: "
                                         "playing the built-in machine\n")
        self.assertEqual(summary_field(damaged.stdout, "model"), summary_field(built_in.stdout, "model"))
        np.testing.assert_array_equal(read_float_wav(s.path("damaged.wav"))[1], read_float_wav(s.path("built-in.wav"))[1])


class HonestOutput(Case):
    """An output replaces anything only when it is whole, and every reader takes it as written."""

    def run_limited(self, *args):
        """vexo-render with the files it writes limited to 8 KiB, as on a full disk."""
        s = self.scratch
        command = "trap '' XFSZ; ulimit -f 8; exec \"$0\" \"$@\""
        return subprocess.run(["sh", "-c", command, VEXO_RENDER, *args], cwd=s.root, env=s.env(),
                              capture_output=True, text=True, timeout=300)

    def test_a_render_cut_short_fails_and_keeps_the_earlier_output(self):
        s = self.scratch
        # 2400 stereo frames: a one-shot smaller than any writer's buffer.
        wavfile.write(s.path("clip.wav"), 48000, (test_signal(48000, 0.05, 2)).astype(np.float32))
        os.makedirs(s.path("library"))
        for name in ("a.wav", "b.wav"):
            shutil.copy(s.path("clip.wav"), s.path("library", name))

        cases = [("single render", ["clip.wav", "-o", "out.wav"], [s.path("out.wav")]),
                 ("batch", ["library", "-o", "batch/", "--overwrite"],
                  [s.path("batch", "library", "a.wav"), s.path("batch", "library", "b.wav")])]

        for what, args, outputs in cases:
            with self.subTest(what):
                first = s.run(*args, "-q")
                self.assertEqual(first.returncode, 0, first.stderr)
                earlier = {path: open(path, "rb").read() for path in outputs}
                folders = {os.path.dirname(path) for path in outputs}
                listed = {folder: sorted(os.listdir(folder)) for folder in folders}

                limited = self.run_limited(*args, "-q", "--set", "driveKnob=0.9")
                self.assertNotEqual(limited.returncode, 0, "a render that did not reach the disk is no success")
                problems = [line for line in limited.stderr.splitlines() if "cannot write" in line]
                self.assertEqual(len(problems), len(outputs), limited.stderr)
                for path in outputs:
                    self.assertTrue(any(path in line for line in problems), f"no line names {path}")
                    self.assertEqual(open(path, "rb").read(), earlier[path], "the earlier output is untouched")
                for folder in folders:
                    self.assertEqual(sorted(os.listdir(folder)), listed[folder], "no temporary file is left behind")

    def test_a_model_that_blows_up_is_refused_at_every_format(self):
        s = self.scratch
        wavfile.write(s.path("in.wav"), 48000, test_signal(48000, 0.1, 2).astype(np.float32))
        with open(os.path.join(RESOURCES, "S950_48.json")) as f:
            document = json.load(f)

        # Finite in single precision, so the weight checks pass; the network's output is not.
        for bias in (3e38, 1e30):
            document["state_dict"]["lin.bias"] = [bias]
            with open(s.path("blown.json"), "w") as f:
                json.dump(document, f)
            for fmt in ("32f", "24", "16"):
                with self.subTest(bias=bias, format=fmt):
                    result = s.run("in.wav", "-o", "out.wav", "--model", "blown.json", "--format", fmt)
                    self.assertEqual(result.returncode, 2, result.stdout)
                    self.assertEqual(len(result.stderr.strip().splitlines()), 1, result.stderr)
                    self.assertIn("test signal", result.stderr)
                    self.assertFalse(os.path.exists(s.path("out.wav")), "nothing is written")

    def test_every_format_reads_without_a_warning(self):
        import soundfile

        s = self.scratch
        data = test_signal(44100, 0.2, 2)
        wavfile.write(s.path("in.wav"), 44100, data.astype(np.float32))
        for fmt, subtype in (("32f", "FLOAT"), ("24", "PCM_24"), ("16", "PCM_16")):
            with self.subTest(fmt):
                out = s.path(f"out{fmt}.wav")
                result = s.run("in.wav", "-o", out, "--format", fmt, "-q")
                self.assertEqual(result.returncode, 0, result.stderr)

                sox = subprocess.run(["sox", out, "-n", "stat"], capture_output=True, text=True, timeout=60)
                self.assertEqual(sox.returncode, 0, sox.stderr)
                self.assertNotIn("WARN", sox.stderr)
                self.assertRegex(sox.stderr, rf"Samples read:\s+{len(data) * 2}\n")

                info = soundfile.info(out)
                self.assertEqual((info.subtype, info.samplerate, info.channels, info.frames), (subtype, 44100, 2, len(data)))
                by_soundfile, _ = soundfile.read(out, dtype="float64")
                rate, by_scipy = wavfile.read(out)
                scale = {"32f": 1.0, "24": 2.0 ** 31, "16": 2.0 ** 15}[fmt]
                self.assertEqual(rate, 44100)
                np.testing.assert_allclose(by_soundfile, by_scipy.astype(np.float64) / scale, atol=1e-7)
                self.assertGreater(np.abs(by_soundfile).max(), 0.05, "the file holds the rendered sound")


class Demo(Case):
    """The built-in demo: both files written, the same audio every time, a full summary."""

    def test_demo(self):
        s = self.scratch
        first = self.render_ok()
        self.assertEqual(first.stderr, "", "a render that is not on a terminal prints no progress bar")
        rate, dry = read_float_wav(s.path("vexo-demo-dry.wav"))
        _, processed = read_float_wav(s.path("vexo-demo.wav"))
        self.assertEqual(rate, 48000)
        self.assertEqual(dry.shape, processed.shape)
        self.assertEqual(dry.shape[1], 2)
        self.assertTrue(7.5 <= len(dry) / rate <= 9.0)
        self.assertAlmostEqual(20 * np.log10(np.abs(dry).max()), -3.0, delta=0.1)
        self.assertGreater(np.abs(dry[:, 0] - dry[:, 1]).max(), 1e-3, "the demo is stereo")
        self.assertGreater(np.abs(processed - dry).max(), 1e-3)
        self.assertFalse([f for f in os.listdir(s.root) if "temp" in f], "temporary files left behind")

        self.assertEqual(summary_field(first.stdout, "latency").split()[0], "2")
        self.assertRegex(summary_field(first.stdout, "peak"), r"^in -3\.0 dBFS, out -?\d+\.\d dBFS$")
        self.assertRegex(summary_field(first.stdout, "rms"), r"^in -\d+\.\d dBFS, out -\d+\.\d dBFS$")
        meters = summary_field(first.stdout, "meters")
        self.assertRegex(meters, r"^the window's meters stand at \d+ % \(left\) and \d+ % \(right\) of their travel$")
        self.assertNotIn("dB", meters, "a meter position is not a level")
        self.assertRegex(summary_field(first.stdout, "speed"), r"^\d+\.\dx real time")

        os.makedirs(s.path("again"))
        help_text = self.render_ok("--help", cwd=s.path("again"))
        self.assertTrue(help_text.stdout.startswith("usage: vexo-render"))
        self.assertEqual(os.listdir(s.path("again")), [])

        # Same audio on a second run, into files named after -o in another folder.
        second = self.render_ok("-o", s.path("again", "take.wav"), "--quiet")
        self.assertEqual(second.stdout, "")
        np.testing.assert_array_equal(read_float_wav(s.path("again", "take-dry.wav"))[1], dry)
        np.testing.assert_array_equal(read_float_wav(s.path("again", "take.wav"))[1], processed)

        self.render_ok("--rate", "96000", "-o", s.path("fast.wav"), "-q")
        fast_rate, fast = read_float_wav(s.path("fast-dry.wav"))
        self.assertEqual(fast_rate, 96000)
        self.assertEqual(len(fast), 2 * len(dry))


def sample_library(root, count):
    """A small sample pack: `count` short files in nested folders, mono and stereo, 16- and 24-bit
    WAV and AIFF at two rates. Returns the paths relative to root, sorted."""
    made = []
    for n in range(count):
        folder = os.path.join(f"pack{n % 3}", f"set{n % 5}") if n % 4 else f"pack{n % 3}"
        aiff = n % 7 == 0
        name = os.path.join(folder, f"hit{n:03d}.{'aiff' if aiff else 'wav'}")
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        rate = 44100 if n % 2 else 48000
        data = test_signal(rate, 0.02 + 0.001 * (n % 11), 1 + n % 2, seed=n)
        write_pcm(os.path.join(root, name), data, rate, 2 + n % 2, aiff)
        made.append(name)
    return sorted(made)


def files_under(root):
    return sorted(os.path.relpath(os.path.join(folder, f), root)
                  for folder, _, names in os.walk(root) for f in names)


def render_name(relative):
    return relative.rsplit(".", 1)[0] + ".wav"


class Batch(Case):
    """Many files and folders in one call, on one or more threads."""

    def test_jobs_give_identical_outputs_in_the_same_layout(self):
        s = self.scratch
        library = s.path("library")
        inputs = sample_library(library, 300)
        outputs = {}
        for jobs in ("1", "2"):
            out = s.path(f"out{jobs}")
            result = self.render_ok(*[os.path.join(library, f"pack{p}") for p in range(3)], "-o", out + "/",
                                    "--jobs", jobs)
            self.assertEqual(result.stderr, "", "a batch without problems prints no per-file lines")
            self.assertRegex(summary_field(result.stdout, "files"), rf"^{len(inputs)} rendered, 0 failed, 0 skipped$")
            self.assertIn("S950_44.json", summary_field(result.stdout, "model"))
            self.assertIn("S950_48.json", summary_field(result.stdout, "model"))
            self.assertEqual(files_under(out), sorted(render_name(f) for f in inputs))
            outputs[jobs] = out

        for relative in files_under(outputs["1"]):
            with open(os.path.join(outputs["1"], relative), "rb") as one, \
                    open(os.path.join(outputs["2"], relative), "rb") as two:
                self.assertEqual(one.read(), two.read(), f"{relative} differs between 1 and 2 jobs")

        # A file in a batch sounds as it does rendered alone: nothing carries over between files.
        for relative in inputs[::60]:
            alone = s.path("alone.wav")
            self.render_ok(os.path.join(library, relative), "-o", alone, "-q")
            rate, expected = read_float_wav(alone)
            batch_rate, batched = read_float_wav(os.path.join(outputs["2"], render_name(relative)))
            self.assertEqual(batch_rate, rate)
            np.testing.assert_array_equal(batched, expected, err_msg=relative)

    def batch_on_a_terminal(self, library, *args):
        """Renders the library with stderr on a terminal; returns what was drawn there."""
        controller, terminal = pty.openpty()
        batch = subprocess.Popen([VEXO_RENDER, library, "-o", self.scratch.path("out"), *args], env=self.scratch.env(),
                                 stdout=subprocess.DEVNULL, stderr=terminal)
        os.close(terminal)
        drawn = bytearray()
        while True:
            try:
                chunk = os.read(controller, 4096)
            except OSError:  # the terminal closes with the program
                break
            if not chunk:
                break
            drawn += chunk
        batch.wait(timeout=300)
        os.close(controller)
        self.assertEqual(batch.returncode, 0, drawn)
        return drawn.decode()

    def test_one_progress_bar_for_the_whole_batch_on_a_terminal(self):
        s = self.scratch
        library = s.path("library")
        inputs = sample_library(library, 60)
        text = self.batch_on_a_terminal(library, "--jobs", "2")
        self.assertNotIn("vexo-render:", text, "a batch without problems prints no per-file lines")
        bars = re.findall(r"\r\[[#.]+\] (\d+)/(\d+) files, [\d.]+ s of audio, [\d.]+x real time", text)
        self.assertTrue(bars, repr(text))
        self.assertEqual({int(total) for _, total in bars}, {len(inputs)})
        done = [int(d) for d, _ in bars]
        self.assertEqual(done, sorted(done), "the bar went backwards")
        self.assertTrue(text.endswith("\r"), "the bar is cleared at the end")

    def test_a_long_file_moves_the_batch_bar(self):
        # The bar counts audio, not only finished files: while the one long file of the batch
        # renders, the bar fills and the seconds of audio grow though no file has finished.
        s = self.scratch
        library = s.path("library")
        os.makedirs(library)
        write_pcm(os.path.join(library, "long.wav"), test_signal(48000, 60.0, 2), 48000)
        text = self.batch_on_a_terminal(library, "--jobs", "1")

        bars = re.findall(r"\r\[([#.]+)\] 0/1 files, ([\d.]+) s of audio", text)
        fills = [fill.count("#") for fill, _ in bars]
        seconds = [float(audio) for _, audio in bars]
        self.assertGreaterEqual(len(set(fills)), 3, repr(text))
        self.assertEqual(fills, sorted(fills), "the bar went backwards")
        self.assertEqual(seconds, sorted(seconds))
        self.assertLessEqual(max(seconds), 60.0)

    def test_failing_files_are_reported_and_the_rest_rendered(self):
        s = self.scratch
        library = s.path("library")
        good = sample_library(library, 12)
        # Named to sort into the middle of their folders.
        for relative, data in {"pack0/m-garbage.wav": b"RIFF\x10\x00\x00\x00WAVEjunkjunkjunk" * 4,
                               "pack1/m-empty.wav": b"",
                               "pack2/m-text.aiff": b"not audio at all\n"}.items():
            with open(os.path.join(library, relative), "wb") as f:
                f.write(data)
        write_pcm(os.path.join(library, "pack1", "m-three.wav"), np.zeros((100, 3)), 48000)
        cases = [("pack0/m-garbage.wav", "WAV or AIFF"), ("pack1/m-empty.wav", "WAV or AIFF"),
                 ("pack2/m-text.aiff", "WAV or AIFF"), ("pack1/m-three.wav", "3 channels")]

        out = s.path("out")
        for jobs in ("1", "2"):
            with self.subTest(jobs=jobs):
                shutil.rmtree(out, ignore_errors=True)
                result = s.run(library, "-o", out, "--jobs", jobs)
                self.assertEqual(result.returncode, 1, result.stderr)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), len(cases), result.stderr)
                for relative, message in cases:
                    line = [x for x in lines if os.path.join(library, relative) in x]
                    self.assertEqual(len(line), 1, f"{relative}: {result.stderr}")
                    self.assertIn(message, line[0])
                self.assertRegex(summary_field(result.stdout, "files"), rf"^{len(good)} rendered, {len(cases)} failed")
                self.assertEqual(files_under(out), sorted(render_name(os.path.join("library", f)) for f in good))

    def test_failing_file_is_named_as_it_is_spelt(self):
        s = self.scratch
        library = s.path("library")
        sample_library(library, 2)
        broken = os.path.join(library, "caf\u00e9 \u97f3.wav")
        with open(broken, "wb") as f:
            f.write(b"not audio at all\n")

        result = subprocess.run([VEXO_RENDER, library, "-o", s.path("out"), "-q"], env=s.env(),
                                capture_output=True, timeout=300)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stderr.decode("utf-8").splitlines(),
                         [f"vexo-render: {broken}: not a WAV or AIFF file that can be read"])

    def test_preset_and_model_are_read_once_for_the_whole_batch(self):
        s = self.scratch
        library = s.path("library")
        os.makedirs(library)
        names = [f"loop{n:02d}.wav" for n in range(24)]
        for name in names:
            write_pcm(os.path.join(library, name), test_signal(48000, 0.25, 2), 48000)

        self.render_ok(os.path.join(library, names[0]), "-o", s.path("warmup.wav"), "-q")
        with open(s.default_preset(), "rb") as f:
            state = f.read()
        preset, model = s.path("mine.rcp"), s.path("model.json")

        def write_preset(data):
            with open(preset, "wb") as f:
                f.write(data)

        def put_chosen_files():
            write_preset(patched_preset(state, PresetAndSet.values))
            # Saying its rate, so the batch has nothing to warn about.
            with open(os.path.join(RESOURCES, "SP1200_192.json")) as f:
                document = json.load(f)
            document["model_data"]["sample_rate"] = 48000
            with open(model, "w") as f:
                json.dump(document, f)

        put_chosen_files()
        self.render_ok(os.path.join(library, names[0]), "-o", s.path("alone.wav"), "-q",
                       "--preset", preset, "--model", model)
        expected = read_float_wav(s.path("alone.wav"))[1]

        # Once the first file is out, the files are replaced by other valid ones, or removed.
        changes = {"replaced": lambda: (write_preset(state),
                                        shutil.copy(os.path.join(RESOURCES, "S950_48.json"), model)),
                   "removed": lambda: (os.remove(preset), os.remove(model))}
        for label, change in changes.items():
            with self.subTest(label):
                put_chosen_files()
                out = s.path(f"out-{label}")
                batch = subprocess.Popen([VEXO_RENDER, library, "-o", out, "--jobs", "2", "-q",
                                          "--preset", preset, "--model", model], env=s.env(),
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                while batch.poll() is None and not [f for f in files_under(out) if "temp" not in f]:
                    time.sleep(0.01)
                change()
                finished = len([f for f in files_under(out) if "temp" not in f])
                _, stderr = batch.communicate(timeout=300)

                self.assertLess(finished, len(names) // 2, "the batch ended before the files changed")
                self.assertEqual(batch.returncode, 0, stderr)
                self.assertEqual(stderr, "")
                target = os.path.join(out, "library")
                self.assertEqual(files_under(target), names)
                for name in names:
                    np.testing.assert_array_equal(read_float_wav(os.path.join(target, name))[1], expected,
                                                  err_msg=name)

    def test_interrupted_batch_leaves_only_whole_files(self):
        s = self.scratch
        library = s.path("library")
        os.makedirs(library)
        lengths = {}
        for n in range(120):
            name = f"loop{n:03d}.wav"
            data = test_signal(48000, 1.0, 2, seed=n)
            write_pcm(os.path.join(library, name), data, 48000)
            lengths[name] = len(data)

        for number in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=number.name):
                out = s.path(f"out-{number.name}")
                batch = subprocess.Popen([VEXO_RENDER, library, "-o", out, "--jobs", "2"], env=s.env(),
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                target = os.path.join(out, "library")
                while batch.poll() is None and len([f for f in files_under(out) if "temp" not in f]) < 3:
                    time.sleep(0.02)
                batch.send_signal(number)
                stdout, stderr = batch.communicate(timeout=120)

                self.assertEqual(batch.returncode, 128 + number, stderr)
                self.assertIn("interrupted", stderr)
                finished = files_under(target)
                self.assertFalse([f for f in files_under(out) if not f.endswith(".wav") or "temp" in f],
                                 f"unfinished files left: {files_under(out)}")
                self.assertGreaterEqual(len(finished), 3)
                self.assertLess(len(finished), len(lengths), "the batch ended before the signal")
                for name in finished:
                    rate, data = read_float_wav(os.path.join(target, name))
                    self.assertEqual((rate, data.shape), (48000, (lengths[name], 2)), name)

                # Running it again renders the rest and keeps what was finished.
                again = s.run(library, "-o", out, "--jobs", "2")
                self.assertEqual(again.returncode, 1, again.stderr)
                self.assertEqual(len(again.stderr.splitlines()), len(finished))
                self.assertEqual(files_under(target), sorted(lengths))

    def test_interrupted_single_render_leaves_no_part_of_a_file(self):
        s = self.scratch
        song = s.path("long.wav")
        write_pcm(song, test_signal(48000, 60.0, 2), 48000)
        os.makedirs(s.path("out"))
        render = subprocess.Popen([VEXO_RENDER, song, "-o", s.path("out", "long.wav")], env=s.env(),
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        time.sleep(0.3)
        render.send_signal(signal.SIGINT)
        _, stderr = render.communicate(timeout=300)
        written = os.listdir(s.path("out"))
        if render.returncode == 0:  # finished before the signal: then it is whole
            self.assertEqual(written, ["long.wav"])
            self.assertEqual(read_float_wav(s.path("out", "long.wav"))[1].shape, (60 * 48000, 2))
        else:
            self.assertEqual(render.returncode, 128 + signal.SIGINT, stderr)
            self.assertEqual(written, [], "an interrupted render left a file behind")

    def test_dry_run_and_existing_outputs(self):
        s = self.scratch
        library = s.path("library")
        inputs = sample_library(library, 6)
        out = s.path("out")

        listed = self.render_ok(library, "-o", out, "--dry-run")
        self.assertFalse(os.path.exists(out), "a dry run wrote something")
        for relative in inputs:
            self.assertIn(f"{os.path.join(library, relative)} -> {os.path.join(out, 'library', render_name(relative))}",
                          listed.stdout)

        kept = os.path.join(out, "library", render_name(inputs[0]))
        os.makedirs(os.path.dirname(kept))
        with open(kept, "wb") as f:
            f.write(b"the user's own file")

        marked = self.render_ok(library, "-o", out, "--dry-run")
        self.assertIn(f"{kept} (exists: skipped without --overwrite)", marked.stdout)

        result = s.run(library, "-o", out)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stderr.splitlines(), [f"vexo-render: {kept}: exists; not replaced without --overwrite"])
        self.assertRegex(summary_field(result.stdout, "files"), rf"^{len(inputs) - 1} rendered, 0 failed, 1 skipped$")
        with open(kept, "rb") as f:
            self.assertEqual(f.read(), b"the user's own file")

        self.render_ok(library, "-o", out, "--overwrite", "-q")
        self.render_ok(os.path.join(library, inputs[0]), "-o", s.path("alone.wav"), "-q")
        np.testing.assert_array_equal(read_float_wav(kept)[1], read_float_wav(s.path("alone.wav"))[1])

    def test_dry_run_counts_what_the_run_then_does(self):
        s = self.scratch
        library = s.path("library")
        good = sample_library(library, 8)
        refused = {"pack0/m-empty.wav": "WAV or AIFF", "pack1/m-text.wav": "WAV or AIFF",
                   "pack1/m-three.wav": "3 channels", "pack2/m-silent.wav": "no audio"}
        open(os.path.join(library, "pack0", "m-empty.wav"), "wb").close()
        with open(os.path.join(library, "pack1", "m-text.wav"), "w") as f:
            f.write("not audio\n")
        write_pcm(os.path.join(library, "pack1", "m-three.wav"), np.zeros((100, 3)), 48000)
        write_pcm(os.path.join(library, "pack2", "m-silent.wav"), np.zeros((0, 2)), 48000)
        out = s.path("out")

        # One after another on the same folder: fresh, again with every good output there, replacing them.
        cases = [("fresh", [], (len(good), 0, len(refused))),
                 ("outputs exist", [], (0, len(good), len(refused))),
                 ("--overwrite", ["--overwrite"], (len(good), 0, len(refused)))]
        for label, options, (written, skipped, failed) in cases:
            with self.subTest(label):
                before = files_under(out) if os.path.exists(out) else None
                listed = self.render_ok(library, "-o", out, "--dry-run", *options)
                self.assertEqual(files_under(out) if os.path.exists(out) else None, before, "a dry run wrote")
                closing = listed.stdout.splitlines()[-1]
                self.assertEqual(closing, f"{written} files would be written, {skipped} skipped, {failed} refused; "
                                          "a dry run writes nothing")
                for relative, message in refused.items():
                    line = [x for x in listed.stdout.splitlines() if x.startswith(os.path.join(library, relative) + " ")]
                    self.assertEqual(len(line), 1, listed.stdout)
                    self.assertRegex(line[0], rf" \(refused: [^()]*{message}[^()]*\)$")

                run = s.run(library, "-o", out, "-j", "2", *options)
                self.assertEqual(summary_field(run.stdout, "files"), f"{written} rendered, {failed} failed, {skipped} skipped")

    def test_output_formats(self):
        s = self.scratch
        os.makedirs(s.path("in"))
        rate = 44100
        write_pcm(s.path("in", "tone.wav"), test_signal(rate, 0.3, 2), rate, 3)
        # Digital silence in: the dither is all that is left in a 16-bit file.
        write_pcm(s.path("in", "silence.wav"), np.zeros((rate // 2, 2)), rate)
        # A tagged file: its LIST/INFO chunk must not reach the output.
        with open(s.path("in", "tone.wav"), "rb") as f:
            data = f.read()
        info = b"INFO" + b"ICMT" + (14).to_bytes(4, "little") + b"secret words\x00\x00"
        tagged = data + b"LIST" + len(info).to_bytes(4, "little") + info
        tagged = tagged[:4] + (len(tagged) - 8).to_bytes(4, "little") + tagged[8:]
        with open(s.path("in", "tagged.wav"), "wb") as f:
            f.write(tagged)

        self.render_ok(s.path("in"), "-o", s.path("float"), "-q")
        reference = {name: read_float_wav(s.path("float", "in", name))[1].astype(np.float64)
                     for name in ("tone.wav", "silence.wav")}
        # Full scale of each format as read back (scipy puts 24-bit samples in the top of an int32),
        # and how far a sample may land from the float render: rounding, and for 16 bits the dither.
        cases = [("16", np.int16, 32767, 1.5), ("24", np.int32, 8388607 * 256, 256 * 0.5), ("32f", np.float32, 1.0, 0.0)]
        for option, dtype, full_scale, steps in cases:
            with self.subTest(format=option):
                out = s.path(f"out{option}")
                self.render_ok(s.path("in"), "-o", out, "-q", "--format", option)
                out_rate, tone = wavfile.read(os.path.join(out, "in", "tone.wav"))
                self.assertEqual((out_rate, tone.dtype, tone.shape), (rate, np.dtype(dtype), reference["tone.wav"].shape))
                error = np.abs(tone.astype(np.float64) - reference["tone.wav"] * full_scale)
                self.assertLessEqual(error.max(), steps)

                with open(os.path.join(out, "in", "tagged.wav"), "rb") as f:
                    written = f.read()
                self.assertNotIn(b"LIST", written)
                self.assertNotIn(b"secret words", written)

        # Dither of one step each side plus rounding leaves an error of 0.5 steps RMS; rounding
        # alone would leave 0.29.
        _, silence = wavfile.read(s.path("out16", "in", "silence.wav"))
        residual = silence.astype(np.float64) - reference["silence.wav"] * 32767
        self.assertAlmostEqual(float(residual.std()), 0.5, delta=0.05)
        self.assertAlmostEqual(float(residual.mean()), 0.0, delta=0.05)

        self.assertEqual(s.run(s.path("in"), "-o", s.path("bad"), "--format", "8").returncode, 2)

    def test_clipping_is_reported_per_file_and_for_the_batch(self):
        s = self.scratch
        os.makedirs(s.path("in"))
        wavfile.write(s.path("in", "loud.wav"), 48000, (1.5 * test_signal(48000, 0.3, 2)).astype(np.float32))
        write_pcm(s.path("in", "quiet.wav"), 0.1 * test_signal(48000, 0.3, 2), 48000)

        result = self.render_ok(s.path("in"), "-o", s.path("out"), "--set", "drymixKnob=0")
        loud_out = s.path("out", "in", "loud.wav")
        clipped = int((np.abs(read_float_wav(loud_out)[1]) > 1.0).sum())
        self.assertGreater(clipped, 0)
        self.assertRegex(result.stderr, rf"^vexo-render: warning: {re.escape(loud_out)} clips: {clipped} samples above full scale, peak \+\d+\.\d dBFS \(model S950_48\.json\)\n$")
        self.assertRegex(summary_field(result.stdout, "warning"), rf"^1 file clips: {clipped} samples above full scale")

        single = self.render_ok(s.path("in", "loud.wav"), "-o", s.path("single.wav"), "--set", "drymixKnob=0")
        self.assertRegex(summary_field(single.stdout, "warning"), rf"^output clips: {clipped} samples above full scale")
        quiet = self.render_ok(s.path("in", "quiet.wav"), "-o", s.path("single.wav"))
        self.assertNotRegex(quiet.stdout, "warning")

    def test_bad_arguments_write_nothing(self):
        s = self.scratch
        library = s.path("library")
        sample_library(library, 4)
        os.makedirs(s.path("other"))
        os.makedirs(s.path("silent"))
        shutil.copy(os.path.join(library, "pack1", "set1", "hit001.wav"), s.path("other", "hit001.wav"))
        out = s.path("out")
        lib = os.path.join(library, "pack1", "set1")
        cases = [("folder without -o", [library], "needs -o"),
                 ("several files into one file", [os.path.join(lib, "hit001.wav"), s.path("other", "hit001.wav"),
                                                   "-o", os.path.join(out, "x.wav")], "one input"),
                 ("a missing input among others", [library, s.path("absent.wav"), "-o", out], "no such file or folder"),
                 ("two inputs onto one output", [os.path.join(lib, "hit001.wav"), s.path("other", "hit001.wav"),
                                                 "-o", out], "would both be written"),
                 ("output onto its own input", [s.path("other", "hit001.wav"), "-o", s.path("other") + "/"],
                  "overwrite the input"),
                 ("no audio in the folder", [s.path("silent"), "-o", out], "no .wav"),
                 ("output folder under a file", [library, "-o", s.path("other", "hit001.wav", "out") + "/"],
                  "cannot be created"),
                 ("no jobs", [library, "-o", out, "--jobs", "0"], "--jobs"),
                 ("word as jobs", [library, "-o", out, "--jobs", "many"], "--jobs"),
                 ("rate with files", [library, "-o", out, "--rate", "44100"], "--rate")]

        for label, args, message in cases:
            with self.subTest(label):
                result = s.run(*args)
                self.assertEqual(result.returncode, 2, f"{label}: {result.stderr!r}")
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, f"{label}: {result.stderr!r}")
                self.assertIn(message, lines[0])
                self.assertFalse(os.path.exists(out), f"{label} wrote {out}")
                self.assertEqual(os.listdir(s.path("other")), ["hit001.wav"])


class HelpAndVersion(Case):
    """--help lists the parameters as the processor has them, and the demo's real length."""

    def test_help_lists_each_parameter_as_set_treats_it(self):
        s = self.scratch
        help_text = self.render_ok("--help").stdout
        # A parameter too long for one line goes on under its range.
        unwrapped = re.sub(r"\n {5,}", " ", help_text)
        listed = re.findall(r"^    (\w+)\s+.*?(-?[\d.]+) to (-?[\d.]+)\b.*, default (-?[\d.]+)$", unwrapped, re.M)
        self.assertEqual(sorted(p for p, *_ in listed), sorted(PresetAndSet.values), help_text)

        write_pcm(s.path("song.wav"), test_signal(48000, 0.05, 2), 48000)
        for parameter, low, high, default in listed:
            with self.subTest(parameter):
                self.assertLessEqual(float(low), float(default))
                self.assertLessEqual(float(default), float(high))
                # Past either end, --set clamps to the very end the help gives.
                for beyond, end in ((float(high) + 1000, high), (float(low) - 1000, low)):
                    clamped = self.render_ok(s.path("song.wav"), "-o", s.path("out.wav"), "-q",
                                             "--set", f"{parameter}={beyond}")
                    self.assertRegex(clamped.stderr, rf"using {re.escape(end)}\n$")

        # The default the help gives is what a render without --set uses.
        sets = [arg for parameter, _, _, default in listed for arg in ("--set", f"{parameter}={default}")]
        self.render_ok(s.path("song.wav"), "-o", s.path("defaults.wav"), "-q")
        self.render_ok(s.path("song.wav"), "-o", s.path("given.wav"), "-q", *sets)
        np.testing.assert_allclose(read_float_wav(s.path("given.wav"))[1], read_float_wav(s.path("defaults.wav"))[1],
                                   rtol=0, atol=1e-6)

        stated = float(re.search(r"synthesises\s+an?\s+([\d.]+)\s+s\s+demo", help_text).group(1))
        self.render_ok("-o", s.path("demo.wav"), "-q")
        rate, demo = read_float_wav(s.path("demo.wav"))
        self.assertAlmostEqual(stated, len(demo) / rate, places=2)

    def test_help_fits_a_terminal(self):
        help_text = self.render_ok("--help").stdout
        self.assertEqual([line for line in help_text.splitlines() if len(line) > 80], [])

    def test_article_before_the_demo_length(self):
        help_text = self.render_ok("--help").stdout
        # "an" goes before a number whose first spoken word starts with a vowel sound: of the
        # words a number begins with, eight, eleven, eighteen and eighty (never one).
        words = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven",
                 "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"]
        tens = ["", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"]
        article, number = re.search(r"synthesises\s+(an?)\s+([\d.]+)\s+s\s+demo", help_text).groups()
        leading = int(number.split(".")[0])
        while leading >= 1000:
            leading //= 1000
        first_word = words[leading // 100] if leading >= 100 else words[leading] if leading < 20 else tens[leading // 10]
        self.assertEqual(article, "an" if first_word.startswith("e") else "a", f"{article} {number}")

    def test_help_writes_nothing(self):
        self.render_ok("--help")
        self.assertEqual(os.listdir(self.scratch.root), ["home"])
        self.assertEqual(os.listdir(self.scratch.home), [], "--help wrote into HOME")

    def test_version_is_the_project_version(self):
        with open(os.path.join(RESOURCES, "..", "CMakeLists.txt")) as f:
            version = re.search(r"project \(Vexo VERSION ([\d.]+)", f.read()).group(1)
        result = self.render_ok("--version")
        self.assertEqual(result.stdout, f"vexo-render {version}\n")
        self.assertEqual(os.listdir(self.scratch.root), ["home"])


if __name__ == "__main__":
    VEXO_RENDER, RESOURCES = sys.argv[1], sys.argv[2]
    program = unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]], exit=False)
    sys.exit(0 if program.result.wasSuccessful() else 1)
