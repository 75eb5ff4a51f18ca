#!/usr/bin/python3
"""Draws Vexo's application icon at the usual desktop sizes from the window's own pictures.

Run with Debian's interpreter: /usr/bin/python3 tools/assets/make_icons.py [output folder]
(default resources/icons). The icon is the Drive knob (a frame of resources/PreAmp_Knob_287x276.png
turned two thirds up) on a rounded tile of the panel's charcoal, taken from the window's
background. The output is deterministic.
"""

import sys
from pathlib import Path

from PIL import Image, ImageDraw

RESOURCES = Path(__file__).resolve().parents[2] / "resources"
SIZES = (16, 24, 32, 48, 64, 128, 256)
KNOB_FRAMES = 120
KNOB_FRAME = 80
WORK_SIZE = 1024


def knob_frame():
    strip = Image.open(RESOURCES / "PreAmp_Knob_287x276.png").convert("RGBA")
    height = strip.height // KNOB_FRAMES
    frame = strip.crop((0, KNOB_FRAME * height, strip.width, (KNOB_FRAME + 1) * height))
    return frame.crop(frame.getbbox())


def icon():
    panel = Image.open(RESOURCES / "SBack_999x848.png").convert("RGB").getpixel((5, 5))
    tile = Image.new("RGBA", (WORK_SIZE, WORK_SIZE), (0, 0, 0, 0))
    ImageDraw.Draw(tile).rounded_rectangle((32, 32, WORK_SIZE - 33, WORK_SIZE - 33), radius=160, fill=(*panel, 255))
    knob = knob_frame()
    side = int(WORK_SIZE * 0.84)
    scale = side / max(knob.size)
    knob = knob.resize((round(knob.width * scale), round(knob.height * scale)), Image.LANCZOS)
    tile.alpha_composite(knob, ((WORK_SIZE - knob.width) // 2, (WORK_SIZE - knob.height) // 2))
    return tile


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else RESOURCES / "icons"
    out.mkdir(parents=True, exist_ok=True)
    big = icon()
    for size in SIZES:
        path = out / f"vexo_{size}x{size}.png"
        big.resize((size, size), Image.LANCZOS).save(path, optimize=True)
        print(path)


if __name__ == "__main__":
    main()
