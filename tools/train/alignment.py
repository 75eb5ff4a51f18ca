"""How late the plug-in's processed path is against its dry path, per rate, at default settings.

The dry path is the input 2 samples late. The processed path is delayed by the plug-in's
anti-alias low-pass (first order, a third of the rate), the machine's low-pass and
de-emphasis, and the plug-in's tone low-pass (first order at 20 kHz, held below Nyquist).
This prints their group delay in samples at low and middle frequencies, and the converter
latency that machine.py gives each rate to bring the processed path nearest the dry path.
It also holds what the plug-in does around the model at its default settings, which a captured
model has to fit into the same way (tools/capture).
"""

import math

import numpy as np
from scipy import signal

import machine

DRY_DELAY = 2
FREQUENCIES = [100, 1000, 3000]

# What the plug-in does around the model at its default settings (source/engine): the input is
# multiplied by the drive and turned upside down before the model, and the model's output is
# multiplied by the auto-gain law's gain, which with auto gain off is
# 10^((AUTO_GAIN_REFERENCE_DB - 20 log10 drive) / 20).
DEFAULT_DRIVE = 0.1507
AUTO_GAIN_REFERENCE_DB = -16.3076
TONE_LOW_PASS_HZ = 20000.0


def auto_gain(drive):
    return 10.0 ** ((AUTO_GAIN_REFERENCE_DB - 20.0 * math.log10(drive)) / 20.0)


def first_order_low_pass(hz, fs):
    """The bilinear first-order low-pass of the plug-in's filters."""
    n = math.tan(math.pi * hz / fs)
    return [n / (n + 1), n / (n + 1)], [1.0, (n - 1) / (n + 1)]


def anti_alias_low_pass(fs):
    """The low-pass in front of the model: a third of the rate, in whole hertz, when the sample
    reducer runs at the host rate."""
    return first_order_low_pass(int(round(fs)) // 3, fs)


def tone_low_pass(fs):
    """The tone low-pass after the model at its default, held just below Nyquist."""
    return first_order_low_pass(min(TONE_LOW_PASS_HZ, 0.99 * fs / 2), fs)


def group_delay(ba, fs, frequencies=FREQUENCIES):
    return signal.group_delay(ba, w=frequencies, fs=fs)[1]


def main():
    print("| rate | plug-in filters | machine filters | converter latency | processed path "
          "| against the dry path |")
    print("|---|---|---|---|---|---|")
    for fs in sorted(machine.CONVERTER_LATENCY):
        v = machine.voicing_for_rate(fs)
        plug_in = group_delay(anti_alias_low_pass(fs), fs) + group_delay(tone_low_pass(fs), fs)
        filters = (group_delay(machine.low_pass_coefficients(v, fs), fs)
                   + group_delay(machine.shelf_coefficients(v, fs), fs))
        latency = machine.converter_latency(fs)
        total = plug_in + filters + latency
        cells = [f"{np.min(t):.2f} to {np.max(t):.2f}" for t in (plug_in, filters, total, total - DRY_DELAY)]
        print(f"| {fs} | {cells[0]} | {cells[1]} | {latency} | {cells[2]} | {cells[3]} |")


if __name__ == "__main__":
    main()
