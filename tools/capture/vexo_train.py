"""vexo-train: turns a recording of the capture signal through a machine into a Vexo model."""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "train"))

import command_line  # noqa: E402
import pair as capture_pair  # noqa: E402
from command_line import BadInput, WorkFailed  # noqa: E402

PROG = "vexo-train"
DEFAULT_MINUTES = 10.0

USAGE = f"""{PROG} CAPTURE.wav RECORDING.wav [-o MODEL.json] [--name NAME] [--minutes M]
                  [--updates N] [--seed N] [--channel left|right]
       {PROG} --help | --version"""

DESCRIPTION = """\
Trains a Vexo model of a machine from CAPTURE.wav, the signal vexo-capture wrote, and
RECORDING.wav, the machine's output recorded while the signal played through it (see
vexo-capture --help for how to record). It writes MODEL.json, which the plug-in and
vexo-render --model load, and MODEL-report.png beside it.

Before any training it checks the pair and stops with one line when something is wrong
(rates that differ, a recording too short or too long, clipping, silence, the machine in the
other channel or the channels in opposite polarity, a recording of something else). It lines
the recording up from the alignment marks to a fraction of a sample and reports the latency
and polarity it found. The model is trained so that at Vexo's default settings it sounds like
the machine, in phase and in time with Vexo's dry path, so Dry Mix blends the two cleanly.

Training runs on the CPU, one thread, until the time budget is used or the model stops
improving; it shows the time left. At the end it reports the error-to-signal ratio (ESR) on
material the training never saw, with a rating in words."""

EPILOG = """\
Exit codes: 0 written, 1 training or writing failed, 2 bad arguments or a bad pair (nothing
written); after Ctrl-C 130, nothing written."""


def parse(argv):
    p = command_line.Parser(PROG, USAGE, DESCRIPTION, EPILOG)
    p.add_argument("capture", metavar="CAPTURE.wav", help="the capture signal vexo-capture wrote")
    p.add_argument("recording", metavar="RECORDING.wav", help="the machine's output, recorded whole")
    p.add_argument("-o", "--output", metavar="MODEL.json",
                   help="the model document to write (default: RECORDING's name with .json)")
    p.add_argument("--name", help="the model's name, kept in the document (default: MODEL's name)")
    p.add_argument("--minutes", default=str(DEFAULT_MINUTES), metavar="M",
                   help=f"time budget in minutes from the start; the closing report adds "
                        f"seconds (default {DEFAULT_MINUTES:g})")
    p.add_argument("--updates", metavar="N",
                   help="train exactly N updates instead, whatever the time: a run with the same "
                        "seed and N gives the same document")
    p.add_argument("--seed", default="0", metavar="N", help="seed of the training (default 0)")
    p.add_argument("--channel", choices=("left", "right"),
                   help="the channel of a stereo recording that holds the machine (default left)")
    a = p.parse_args(argv)
    a.minutes = _number(a.minutes, "--minutes", float, lambda v: v > 0, "a number of minutes above 0")
    a.seed = _number(a.seed, "--seed", int, lambda v: 0 <= v < 2 ** 63, "a whole number from 0")
    if a.updates is not None:
        a.updates = _number(a.updates, "--updates", int, lambda v: v >= 0, "a whole number from 0")
    if a.output is None:
        a.output = os.path.splitext(a.recording)[0] + ".json"
    if a.name is None:
        a.name = os.path.splitext(os.path.basename(a.output))[0]
    a.picture = os.path.splitext(a.output)[0] + "-report.png"
    return a


def _number(text, option, kind, valid, wanted):
    try:
        value = kind(text)
    except ValueError:
        value = None
    if value is None or not valid(value):
        raise BadInput(f"{option} takes {wanted}, not {text!r}")
    return value


def check_outputs(a):
    inputs = {os.path.realpath(a.capture), os.path.realpath(a.recording)}
    for path in (a.output, a.picture):
        if os.path.realpath(path) in inputs:
            raise BadInput(f"{path} would overwrite an input: name another output with -o")
        if os.path.isdir(path):
            raise BadInput(f"{path} is a folder; name the model document to write with -o")
    folder = os.path.dirname(os.path.abspath(a.output))
    if not os.path.isdir(folder):
        raise BadInput(f"cannot write {a.output}: the folder {folder} does not exist")
    if not os.access(folder, os.W_OK):
        raise BadInput(f"cannot write {a.output}: the folder {folder} is not writable")


def minutes_and_seconds(seconds):
    seconds = max(0, int(round(seconds)))
    return f"{seconds // 60}:{seconds % 60:02d}"


def rating(score):
    """The ESRs in plain words, from their score against the bar the built-in models meet
    (fit.score: 1 is on the bar)."""
    if score <= 1.0:
        return "excellent: as close to the machine as Vexo's built-in models are to theirs"
    if score <= 3.0:
        return "good: close to the machine; small differences on loud or bright material"
    if score <= 10.0:
        return ("fair: the machine's character is there, but differences are audible side by "
                "side; a longer --minutes may help")
    return ("poor: the model misses much of the machine; check the recording's level and noise, "
            "and train longer")


class Progress:
    """One line on stderr, redrawn in place on a terminal and printed at each check otherwise."""

    def __init__(self, deadline, updates):
        self.deadline = deadline
        self.updates = updates
        self.terminal = sys.stderr.isatty()

    def __call__(self, update, current, best, started):
        now = time.monotonic()
        if self.updates is None:
            left = f"at most {minutes_and_seconds(self.deadline - now)} left"
        elif update:
            left = f"{minutes_and_seconds((self.updates - update) * (now - started) / update)} left"
        else:
            left = f"{self.updates} updates to go"
        line = (f"training: update {update}, ESR now {current['esr_plain']:.5f}, best "
                f"{best['esr_plain']:.5f} (pre-emphasised {best['esr_pre_emphasis']:.4f}); {left}")
        if self.terminal:
            print("\r" + line + "\033[K", end="", file=sys.stderr, flush=True)
        else:
            print(line, file=sys.stderr, flush=True)

    def finish(self):
        if self.terminal:
            print(file=sys.stderr, flush=True)


def main(argv):
    started = time.monotonic()
    a = parse(argv)
    deadline = started + 60.0 * a.minutes if a.updates is None else None
    check_outputs(a)
    checked = capture_pair.check(a.capture, a.recording, a.channel)
    for note in checked.notes:
        command_line.say(PROG, note)
    fs = checked.rate
    al = checked.alignment
    way = "inverted (the model turns it the right way up)" if al.polarity < 0 else "normal"
    print(f"lined up: latency {al.start_latency:.2f} samples ({1000.0 * al.start_latency / fs:.3f} ms) "
          f"at {fs} Hz, polarity {way}", flush=True)

    # Torch takes seconds to load: only once the pair is known to be good.
    import convention
    import fit
    import model
    import report_picture
    from atomic_write import replacing

    u = convention.played_input(checked.capture, fs)
    target = convention.model_target(checked.lined_up(convention.target_delay(fs)))
    progress = Progress(deadline, a.updates)
    try:
        net, summary, stop = fit.train(u, target, checked.layout, fs, a.seed, deadline, a.updates,
                                       progress)
    except FloatingPointError as e:
        raise WorkFailed(str(e))
    finally:
        progress.finish()

    x = (convention.INPUT_SCALE * u).astype("float32")
    xs, ts = fit.windows(x, target.astype("float32"), checked.layout["held out"], fs)
    held_out = fit.evaluate(net, xs, ts, keep_output=True)
    seconds_held_out = xs.shape[0] * fit.WINDOW_SECONDS
    words = rating(fit.score(held_out))
    esr_line = (f"ESR {held_out['esr_plain']:.5f} (pre-emphasised {held_out['esr_pre_emphasis']:.4f}) "
                f"on {seconds_held_out:g} s of held-out material: {words}")
    train_line = (f"{summary['updates']} updates in {minutes_and_seconds(summary['seconds'])}, {stop}; "
                  f"best at update {summary['best_update']}, seed {a.seed}")
    lines = [f"{a.name}, {fs} Hz: latency {al.start_latency:.2f} samples, polarity "
             f"{'inverted' if al.polarity < 0 else 'normal'}", esr_line, train_line]
    with replacing(a.picture) as temporary:
        report_picture.draw(temporary, fs, ts[:, fit.WARM_UP:], held_out["output"],
                            f"vexo-train: {a.name}", lines)
        model.save_document(net, a.output, sample_rate=fs, name=a.name)
    print(esr_line)
    print(f"trained {train_line} (the same seed with --updates {summary['updates']} repeats it exactly)")
    print(f"wrote {a.output} and {a.picture}")


if __name__ == "__main__":
    sys.exit(command_line.run(PROG, main))
