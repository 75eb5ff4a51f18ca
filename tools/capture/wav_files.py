"""Reading and writing the WAV files of a capture."""

import struct
import warnings

import numpy as np
from scipy.io import wavfile

import atomic_write

FORMATS = ("16", "24", "32f")


class WavError(Exception):
    """A file that is missing, or that is not a WAV file this tool reads; the message says which."""


def read(path):
    """Returns (rate, samples as float64 frames x channels, each sample relative to full scale)."""
    try:
        with warnings.catch_warnings():
            # scipy warns about chunks it skips (metadata); those do not matter here.
            warnings.simplefilter("ignore", wavfile.WavFileWarning)
            rate, data = wavfile.read(path)
    except FileNotFoundError:
        raise WavError(f"{path} does not exist")
    except IsADirectoryError:
        raise WavError(f"{path} is a folder, not a WAV file")
    except (ValueError, EOFError, struct.error, OSError) as e:
        raise WavError(f"{path} is not a WAV file this tool reads ({e})")
    if data.ndim == 1:
        data = data[:, None]
    if data.dtype == np.uint8:
        samples = (data.astype(np.float64) - 128.0) / 128.0
    elif data.dtype.kind == "i":
        # 24-bit samples arrive left-justified in 32 bits, so one scale serves both.
        samples = data.astype(np.float64) / float(-np.iinfo(data.dtype).min)
    elif data.dtype.kind == "f":
        samples = data.astype(np.float64)
    else:
        raise WavError(f"{path} holds samples of a kind this tool does not read ({data.dtype})")
    if samples.shape[0] == 0:
        raise WavError(f"{path} holds no audio")
    return int(rate), samples


def write(path, samples, rate, sample_format="24"):
    """Writes mono or multi-channel float samples (frames or frames x channels) as 16- or 24-bit
    integer PCM or 32-bit float. Integer samples are rounded and held within full scale."""
    samples = np.asarray(samples, dtype=np.float64)
    if samples.ndim == 1:
        samples = samples[:, None]
    frames, channels = samples.shape
    if sample_format == "32f":
        payload = samples.astype("<f4").tobytes()
        tag, width = 3, 4
    else:
        width = int(sample_format) // 8
        top = 2 ** (8 * width - 1) - 1
        ints = np.clip(np.round(samples * top), -top - 1, top).astype("<i4")
        payload = ints.view(np.uint8).reshape(-1, 4)[:, :width].tobytes()
        tag = 1
    if len(payload) % 2:
        payload += b"\0"  # RIFF chunks have even lengths; the data size below excludes the pad
    block = channels * width
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * block, block, 8 * width)
    header = (b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(payload)) + b"WAVE"
              + b"fmt " + struct.pack("<I", len(fmt)) + fmt
              + b"data" + struct.pack("<I", frames * block))
    with atomic_write.replacing(path) as temporary:
        with open(temporary, "wb") as f:
            f.write(header)
            f.write(payload)
