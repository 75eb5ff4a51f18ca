"""How late the plug-in's processed path is against its dry path, per rate, at default settings.

The dry path is the input 2 samples late. The processed path is delayed by the plug-in's
anti-alias low-pass (first order, a third of the rate), the machine's low-pass and
de-emphasis, and the plug-in's tone low-pass (first order at 20 kHz, held below Nyquist).
This prints their group delay in samples at low and middle frequencies, and the converter
latency that machine.py gives each rate to bring the processed path nearest the dry path.
"""

import math

import numpy as np
from scipy import signal

import machine

DRY_DELAY = 2
FREQUENCIES = [100, 1000, 3000]


def first_order_low_pass(hz, fs):
    """The bilinear first-order low-pass of the plug-in's filters."""
    n = math.tan(math.pi * hz / fs)
    return [n / (n + 1), n / (n + 1)], [1.0, (n - 1) / (n + 1)]


def group_delay(ba, fs):
    return signal.group_delay(ba, w=FREQUENCIES, fs=fs)[1]


def main():
    print("| rate | plug-in filters | machine filters | converter latency | processed path "
          "| against the dry path |")
    print("|---|---|---|---|---|---|")
    for fs in sorted(machine.CONVERTER_LATENCY):
        v = machine.voicing_for_rate(fs)
        plug_in = (group_delay(first_order_low_pass(fs / 3, fs), fs)
                   + group_delay(first_order_low_pass(min(20000.0, 0.99 * fs / 2), fs), fs))
        filters = (group_delay(machine.low_pass_coefficients(v, fs), fs)
                   + group_delay(machine.shelf_coefficients(v, fs), fs))
        latency = machine.converter_latency(fs)
        total = plug_in + filters + latency
        cells = [f"{np.min(t):.2f} to {np.max(t):.2f}" for t in (plug_in, filters, total, total - DRY_DELAY)]
        print(f"| {fs} | {cells[0]} | {cells[1]} | {latency} | {cells[2]} | {cells[3]} |")


if __name__ == "__main__":
    main()
