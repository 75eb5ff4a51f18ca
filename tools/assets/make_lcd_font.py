#!/usr/bin/python3
"""Derives the rate read-out's face from DSEG14 Classic Bold, shrunk to fit the read-out.

    /usr/bin/python3 tools/assets/make_lcd_font.py SOURCE.ttf TARGET.ttf

The editor draws "192000 Hz " at a point height of 78 in a 250 x 50 box. DSEG's digits fill the
whole em, so at that size they are taller than the box and the text is twice its width. Every
outline, advance and design metric is scaled by SCALE with unitsPerEm kept, so the digits are
SCALE em tall.

The ascent stays at one em: JUCE takes the ascent as the point size and scales outlines by
ascent minus descent, so scaling the ascent with the outlines would leave the drawn size as it
was. The descent is set so that the line's middle is the digits' middle, which centres them in
the box. Needs python3-fonttools (in scripts/setup); the output is deterministic.
"""

import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.scaleUpem import scale_upem

# "192000 Hz" (8 x 816 + 200 units) at 78 px per em must fit the 240 px inside the label's border.
SCALE = 0.45

FAMILY = "Vexo LCD"
STYLE = "Bold"


def scale_outlines_and_metrics(font):
    upem = font["head"].unitsPerEm
    scale_upem(font, round(upem * SCALE))
    font["head"].unitsPerEm = upem

    # Hints carry coordinates for the unscaled outlines; the face is drawn unhinted anyway.
    if "cvt " in font:
        del font["cvt "]
    glyf = font["glyf"]
    for name in glyf.keys():
        glyph = glyf[name]
        if hasattr(glyph, "program"):
            glyph.program.fromBytecode(b"")


def centre_digits_on_the_line(font):
    upem = font["head"].unitsPerEm
    digit_top = max(font["glyf"][font.getBestCmap()[ord(c)]].yMax for c in "0123456789")
    descent = upem - digit_top

    hhea = font["hhea"]
    hhea.ascent, hhea.descent = upem, -descent

    os2 = font["OS/2"]
    os2.sTypoAscender, os2.sTypoDescender = upem, -descent
    os2.usWinAscent, os2.usWinDescent = upem, descent


def rename(font, version):
    # The licence reserves the name "DSEG" for the unmodified fonts.
    full = f"{FAMILY} {STYLE}"
    postscript = f"{FAMILY.replace(' ', '')}-{STYLE}"
    names = {
        1: FAMILY,
        2: STYLE,
        3: f"{full} {version}",
        4: full,
        6: postscript,
        10: f"DSEG14 Classic Bold {version} by keshikan, scaled to {SCALE} of its size for Vexo.",
        19: "44100 Hz",
    }
    table = font["name"]
    for record in list(table.names):
        if record.nameID in (16, 17, 18):
            table.removeNames(nameID=record.nameID)
    for name_id, text in names.items():
        table.removeNames(nameID=name_id)
        table.setName(text, name_id, 1, 0, 0)
        table.setName(text, name_id, 3, 1, 0x409)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, target = sys.argv[1:]

    font = TTFont(source, recalcTimestamp=False)
    version = font["name"].getDebugName(5).removeprefix("Version ").strip()
    scale_outlines_and_metrics(font)
    centre_digits_on_the_line(font)
    rename(font, version)
    font.save(target)


if __name__ == "__main__":
    main()
