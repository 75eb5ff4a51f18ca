#!/usr/bin/python3
"""Before/after spectra of renders: the averaged spectrum of a dry file and of one or more
processed versions of it, and how far each processed one departs from the dry, as a PNG.

    tools/plot_spectrum.py DRY.wav PROCESSED.wav[=LABEL] [MORE.wav[=LABEL] ...] -o OUT.png

The README's picture is the built-in demo at the default settings and with more drive and rate
reduction:

    build/vexo-render -q -o /tmp/vexo-demo.wav
    build/vexo-render -q -o /tmp/vexo-crunch.wav --set driveKnob=0.7 --set distruktSlider=0.25
    tools/plot_spectrum.py /tmp/vexo-demo-dry.wav "/tmp/vexo-demo.wav=default settings" \\
        "/tmp/vexo-crunch.wav=drive 0.7, distrukt 0.25" -o docs/demo-spectrum.png
"""

import argparse
import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from scipy import signal  # noqa: E402
from scipy.io import wavfile  # noqa: E402

SEGMENT_SECONDS = 0.17  # about 6 Hz resolution: fine enough for the bass, smooth enough to read
COLOURS = ["#c0392b", "#2471a3", "#1e8449", "#7d3c98"]


def spectrum_db(path):
    """Welch power spectrum of the channels' average, in dB relative to a full-scale sine."""
    rate, data = wavfile.read(path)
    data = data.astype(np.float64).reshape(len(data), -1)
    segment = int(rate * SEGMENT_SECONDS)
    frequencies, power = signal.welch(data.mean(axis=1), fs=rate, window="hann", nperseg=segment,
                                      scaling="spectrum")
    # A full-scale sine has power 0.5 in its bin with "spectrum" scaling.
    return rate, frequencies, 10 * np.log10(np.maximum(power / 0.5, 1e-20))


def file_and_label(argument):
    path, _, label = argument.partition("=")
    return path, label or os.path.basename(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dry", help="the unprocessed file")
    parser.add_argument("processed", nargs="+", help="processed files, each optionally =LABEL")
    parser.add_argument("-o", "--output", required=True, help="PNG to write")
    parser.add_argument("--title", default="Vexo demo: spectrum before and after")
    args = parser.parse_args()

    rate, frequencies, dry = spectrum_db(args.dry)
    shown = (frequencies >= 20) & (frequencies <= rate / 2)
    f = frequencies[shown]

    figure, (levels, change) = plt.subplots(2, 1, figsize=(9, 7), sharex=True,
                                            gridspec_kw={"height_ratios": [3, 2]})
    figure.suptitle(args.title)
    levels.semilogx(f, dry[shown], color="#808080", linewidth=1.0, label="before (dry)")
    lowest, highest = dry[shown].min(), dry[shown].max()

    for colour, argument in zip(COLOURS * 4, args.processed):
        path, label = file_and_label(argument)
        _, _, processed = spectrum_db(path)
        levels.semilogx(f, processed[shown], color=colour, linewidth=1.0, label=f"after: {label}")
        change.semilogx(f, processed[shown] - dry[shown], color=colour, linewidth=1.0, label=label)
        lowest, highest = min(lowest, processed[shown].min()), max(highest, processed[shown].max())

    levels.set_ylabel("level (dB re full-scale sine)")
    levels.set_ylim(max(lowest, highest - 110) - 5, highest + 5)
    levels.legend(loc="lower left")
    change.set_ylabel("after - before (dB)")
    change.set_ylim(-45, 15)
    change.set_xlabel("frequency (Hz)")
    change.set_xlim(20, f[-1])

    for axes in (levels, change):
        axes.grid(True, which="both", alpha=0.3)

    figure.tight_layout()
    figure.savefig(args.output, dpi=100)
    print(f"wrote {args.output}")


if __name__ == "__main__":
    main()
