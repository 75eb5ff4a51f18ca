"""The picture vexo-train writes beside a model: how the model compares with the recording on
material the training never saw, so that a capture can be judged without a listening test."""

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from scipy import signal  # noqa: E402

WAVEFORM_MILLISECONDS = 25.0


def _spectrum_db(x, fs):
    f, p = signal.welch(x, fs, nperseg=4096)
    return f, 10.0 * np.log10(np.maximum(p, 1e-20))


def draw(path, fs, recording, model_output, title, lines):
    """recording and model_output are the held-out stretches side by side (rows)."""
    rec = recording.reshape(-1)
    out = model_output.reshape(-1)
    fig, (top, bottom) = plt.subplots(2, 1, figsize=(9.0, 7.5), gridspec_kw={"height_ratios": [3, 2]})
    fig.suptitle(title, fontsize=12)

    for x, label, colour in ((rec, "recording", "black"), (out, "model", "tab:orange"),
                             (rec - out, "difference", "tab:red")):
        f, db = _spectrum_db(x, fs)
        top.semilogx(f[1:], db[1:], label=label, color=colour, linewidth=1.0)
    top.set_xlim(20.0, fs / 2)
    top.set_xlabel("frequency (Hz)")
    top.set_ylabel("power spectral density (dB)")
    top.set_title("Average spectrum of the held-out material", fontsize=10)
    top.grid(True, which="both", alpha=0.3)
    top.legend(loc="lower left")

    # The stretch around the loudest moment, where saturation shows if the model misses it.
    width = int(WAVEFORM_MILLISECONDS / 1000.0 * fs)
    centre = int(np.argmax(np.abs(rec)))
    start = int(np.clip(centre - width // 3, 0, max(len(rec) - width, 0)))
    t = 1000.0 * np.arange(width) / fs
    bottom.plot(t, rec[start:start + width], color="black", linewidth=1.2, label="recording")
    bottom.plot(t, out[start:start + width], color="tab:orange", linewidth=1.0, linestyle="--",
                label="model")
    bottom.plot(t, rec[start:start + width] - out[start:start + width], color="tab:red",
                linewidth=0.8, label="difference")
    bottom.set_xlabel("milliseconds")
    bottom.set_title("The loudest moment of the held-out material", fontsize=10)
    bottom.grid(True, alpha=0.3)
    bottom.legend(loc="lower left")

    fig.text(0.5, 0.005, "\n".join(lines), ha="center", va="bottom", fontsize=9)
    fig.tight_layout(rect=(0.0, 0.02 + 0.02 * len(lines), 1.0, 0.96))
    fig.savefig(path, format="png", dpi=100)
    plt.close(fig)
