"""vexo-capture: writes the signal to play through a machine so that vexo-train can model it."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "train"))

import capture_signal  # noqa: E402
import command_line  # noqa: E402
import wav_files  # noqa: E402

PROG = "vexo-capture"
DEFAULT_RATE = 48000

USAGE = f"""{PROG} [-o FILE.wav] [--rate HZ] [--format 16|24|32f]
       {PROG} --help | --version"""

DESCRIPTION = """\
Writes the capture signal, a little over two minutes of sound for modelling a machine (a
sampler, its converters and its analogue stages) with vexo-train: silence and near-silence,
sine sweeps, noise at several levels, drum hits and clicks, chords and a slow crescendo, then
fresh material that the training keeps back to judge the model by. An alignment mark (a burst
of noise) at each end lets vexo-train line the recording up to a fraction of a sample.
The signal peaks at -1 dBFS."""

EPILOG = """\
How to record it:
  1. Play the file into the machine at the rate it was written at, or sample it into the
     machine and play it back from there. Set the machine's input so that the loudest parts
     drive it as hard as Vexo's default Drive should; the signal peaks at -1 dBFS.
  2. Record the machine's output at the same rate, as a mono WAV (or stereo with the machine
     in the left channel), from before the signal starts until after it has ended. Keep the
     recording below full scale: a recording that clips is refused.
  3. Trim nothing, and change nothing: vexo-train finds the marks itself, and measures the
     latency and the polarity of the machine and the recorder from them.
  4. Train:  vexo-train capture.wav recording.wav -o my-machine.json

Exit codes: 0 written, 1 writing failed, 2 bad arguments (nothing written)."""


def parse(argv):
    p = command_line.Parser(PROG, USAGE, DESCRIPTION, EPILOG)
    p.add_argument("-o", "--output", default="capture.wav", metavar="FILE.wav",
                   help="where to write the signal (default capture.wav here)")
    p.add_argument("--rate", default=str(DEFAULT_RATE), metavar="HZ",
                   help=f"sample rate; record at the same rate (default {DEFAULT_RATE})")
    p.add_argument("--format", default="24", metavar="16|24|32f",
                   help="WAV sample format: 16- or 24-bit integer, or 32-bit float (default 24)")
    a = p.parse_args(argv)
    try:
        a.rate = int(a.rate)
    except ValueError:
        raise command_line.BadInput(f"--rate takes a whole number of hertz, not {a.rate!r}")
    problem = capture_signal.check_rate(a.rate)
    if problem:
        raise command_line.BadInput(f"--rate {a.rate}: {problem}")
    if a.format not in wav_files.FORMATS:
        raise command_line.BadInput(f"--format takes 16, 24 or 32f, not {a.format!r}")
    return a


def check_writable(path):
    if os.path.isdir(path):
        raise command_line.BadInput(f"{path} is a folder; name the file to write")
    folder = os.path.dirname(os.path.abspath(path))
    if not os.path.isdir(folder):
        raise command_line.BadInput(f"cannot write {path}: the folder {folder} does not exist")
    if not os.access(folder, os.W_OK):
        raise command_line.BadInput(f"cannot write {path}: the folder {folder} is not writable")


def main(argv):
    a = parse(argv)
    check_writable(a.output)
    x, layout = capture_signal.make(a.rate)
    wav_files.write(a.output, x, a.rate, a.format)
    seconds = layout.length / a.rate
    kind = "32-bit float" if a.format == "32f" else f"{a.format}-bit"
    print(f"{a.output}: the capture signal, {int(seconds // 60)}:{seconds % 60:04.1f} at {a.rate} Hz, "
          f"{kind} mono")
    print(f"Play it through the machine, record the machine's output at {a.rate} Hz and trim "
          f"nothing; then: vexo-train {a.output} RECORDING.wav -o my-machine.json")


if __name__ == "__main__":
    sys.exit(command_line.run(PROG, main))
