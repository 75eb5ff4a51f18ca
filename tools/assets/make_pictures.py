#!/usr/bin/python3
"""Draws every picture of Vexo's window into resources/.

Run with Debian's interpreter: /usr/bin/python3 tools/assets/make_pictures.py [output folder]
Needs python3-pil, python3-numpy, fonts-dejavu-core. The output is deterministic.

Everything is drawn at a multiple of its final size and scaled down, which antialiases the
edges. Design coordinates are those of the 999 x 848 window. The background carries the scales
and labels that sit around and under the controls, so it reads where they are from the editor's
own layout table (source/editor/EditorLayout.h), and the ranges the scales show from the
parameter table (source/state/ParameterTable.h).

Each picture comes in two densities: the 1x file the window is designed in, and a "_2x" file with
the same drawing at twice the pixel size for high-density screens. Every drawing function takes
`density` (1 or 2) and draws at `ss * density` internal pixels per design pixel, so the 1x files
come out as before, byte for byte.
"""

import math
import re
import sys
from pathlib import Path

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT_DIR = Path("/usr/share/fonts/truetype/dejavu")
SOURCE_DIR = Path(__file__).resolve().parents[2] / "source"


def read_layout():
    """Control name -> (x, y, width, height) in design pixels, from the editor's layout table."""
    text = (SOURCE_DIR / "editor" / "EditorLayout.h").read_text()
    entries = re.findall(r"Rectangle<int>\s+(\w+)\s*\{\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)\s*\}", text)
    if not entries:
        sys.exit("no control bounds found in EditorLayout.h")
    return {name: tuple(int(v) for v in values) for name, *values in entries}


def read_parameters():
    """Parameter name -> (minimum, maximum), and the lowest reduced rate in Hz, from the parameter table."""
    text = (SOURCE_DIR / "state" / "ParameterTable.h").read_text()
    number = r"\s*(-?[\d.]+)f\s*"
    entries = re.findall(r"ParameterInfo\s+(\w+)\s*\{\s*\"\w+\",\s*\"[^\"]*\"," + number + "," + number + ",", text)
    lowest_rate = re.search(r"minimumReducedRateHz\s*=" + number + ";", text)
    if not entries or lowest_rate is None:
        sys.exit("no parameter ranges found in ParameterTable.h")
    return {name: (float(lo), float(hi)) for name, lo, hi in entries}, float(lowest_rate.group(1))


def read_frame_counts():
    """Film strip name -> number of frames, from the editor's film-strip table."""
    text = (SOURCE_DIR / "editor" / "controls" / "FilmStrips.h").read_text()
    entries = re.findall(r"FilmStrip\s+(\w+)\s*\{[^}]*,\s*(\d+)\s*\}", text)
    if not entries:
        sys.exit("no film strips found in FilmStrips.h")
    return {name: int(frames) for name, frames in entries}


LAYOUT = read_layout()
FRAMES = read_frame_counts()
RANGES, LOWEST_REDUCED_RATE = read_parameters()


def centre_x(name):
    x, _, w, _ = LAYOUT[name]
    return x + w / 2.0


def hertz_label(hz):
    """20 -> "20", 20000 -> "20k"."""
    return f"{hz / 1000:g}k" if hz >= 1000 else f"{hz:g}"

# Panel palette: a dark charcoal box with cream engraving and amber/red accents.
PANEL = (36, 37, 41)
PANEL_DARK = (22, 23, 26)
ENGRAVE = (222, 212, 188)
AMBER = (255, 168, 38)
RED = (226, 60, 44)
ORANGE = (242, 110, 34)
LCD_GLASS = (8, 18, 30)

# Rotary sweep shared by every knob picture and the scales on the background.
SWEEP_DEGREES = 270.0
START_DEGREES = -SWEEP_DEGREES / 2.0


def font(name, size):
    return ImageFont.truetype(str(FONT_DIR / name), size)


def downscale(image, size):
    return image.resize(size, Image.LANCZOS)


def polar(cx, cy, radius, degrees):
    """Point at an angle measured clockwise from twelve o'clock."""
    a = math.radians(degrees)
    return cx + radius * math.sin(a), cy - radius * math.cos(a)


def disc_mask(size, cx, cy, radius):
    yy, xx = np.mgrid[0 : size[1], 0 : size[0]]
    return ((xx - cx) ** 2 + (yy - cy) ** 2 <= radius * radius).astype(np.float32)


def rgba_from(rgb, alpha):
    """Builds an RGBA image from float arrays (rgb: HxWx3 in 0..255, alpha: HxW in 0..1)."""
    out = np.dstack([np.clip(rgb, 0, 255), np.clip(alpha, 0, 1) * 255.0])
    return Image.fromarray(out.round().astype(np.uint8), "RGBA")


def shadow_layer(size, cx, cy, radius, offset, blur, strength):
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).ellipse(
        [cx - radius + offset[0], cy - radius + offset[1], cx + radius + offset[0], cy + radius + offset[1]],
        fill=int(255 * strength),
    )
    mask = mask.filter(ImageFilter.GaussianBlur(blur))
    layer = Image.new("RGBA", size, (0, 0, 0, 0))
    layer.putalpha(mask)
    return layer


def metal_disc(size, cx, cy, radius, base, light, spun):
    """A disc lit from above; `spun` adds the conic highlights of a spun metal cap.

    The lighting does not turn with the knob, so this layer is drawn once per strip."""
    w, h = size
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    dx, dy = xx - cx, yy - cy
    r = np.sqrt(dx * dx + dy * dy) / radius
    theta = np.arctan2(dy, dx)
    shade = light * (-dy / radius) * 0.5
    if spun:
        shade += spun * (np.cos(2.0 * (theta + 0.5)) ** 8 + 0.6 * np.cos(2.0 * (theta - 0.9)) ** 16)
    rim = np.clip((r - 0.9) / 0.1, 0, 1)
    shade -= rim * 18.0
    rgb = np.dstack([base[i] + shade for i in range(3)])
    alpha = disc_mask(size, cx, cy, radius)
    return rgba_from(rgb, alpha)


def engraved_text(draw, xy, text, fnt, anchor="mm", fill=ENGRAVE, depth=1):
    """Text cut into the panel: a dark edge above, a faint light edge below."""
    x, y = xy
    draw.text((x, y - depth), text, font=fnt, anchor=anchor, fill=(0, 0, 0, 160))
    draw.text((x, y + depth), text, font=fnt, anchor=anchor, fill=(255, 255, 255, 28))
    draw.text((x, y), text, font=fnt, anchor=anchor, fill=fill)


# ---------------------------------------------------------------------------------------------
# Knobs


def big_knob_strip(frame_size, centre, skirt_radius, cap_radius, pointer_colour, frames=120, ss=3, density=1):
    """A skirted knob whose pointer, knurls and skirt index turn over the sweep."""
    w, h = frame_size
    ss *= density
    size = (w * ss, h * ss)
    cx, cy = centre[0] * ss, centre[1] * ss
    rs, rc = skirt_radius * ss, cap_radius * ss

    static = Image.new("RGBA", size, (0, 0, 0, 0))
    static = Image.alpha_composite(static, shadow_layer(size, cx, cy, rs, (3 * ss, 7 * ss), 7 * ss, 0.75))
    static = Image.alpha_composite(static, metal_disc(size, cx, cy, rs, (40, 41, 45), 60.0, 0.0))
    ring = Image.new("RGBA", size, (0, 0, 0, 0))
    ImageDraw.Draw(ring).ellipse([cx - rc - 3 * ss, cy - rc - 3 * ss, cx + rc + 3 * ss, cy + rc + 3 * ss], fill=(12, 12, 14, 255))
    static = Image.alpha_composite(static, ring.filter(ImageFilter.GaussianBlur(2 * ss)))
    cap = metal_disc(size, cx, cy, rc, (70, 72, 77), 70.0, 38.0)

    # Turning parts, drawn pointing at twelve o'clock and rotated per frame.
    turning = Image.new("RGBA", size, (0, 0, 0, 0))
    d = ImageDraw.Draw(turning)
    knurls = 48
    for i in range(knurls):
        a = 360.0 * i / knurls
        x0, y0 = polar(cx, cy, rs - 2 * ss, a)
        x1, y1 = polar(cx, cy, rc + 5 * ss, a)
        d.line([x0, y0, x1, y1], fill=(16, 16, 18, 200), width=max(1, int(1.6 * ss)))
    x0, y0 = polar(cx, cy, rs - 1 * ss, 0)
    x1, y1 = polar(cx, cy, rc + 4 * ss, 0)
    d.line([x0, y0, x1, y1], fill=ENGRAVE + (255,), width=int(3.5 * ss))
    pointer = Image.new("RGBA", size, (0, 0, 0, 0))
    p = ImageDraw.Draw(pointer)
    pw = max(2.2 * ss, 0.06 * rc)
    p.rounded_rectangle([cx - pw, cy - rc * 0.91, cx + pw, cy - rc * 0.3], radius=pw, fill=pointer_colour + (255,))
    glow = pointer.filter(ImageFilter.GaussianBlur(pw * 0.7))

    w, h = w * density, h * density
    strip = Image.new("RGBA", (w, h * frames), (0, 0, 0, 0))
    for k in range(frames):
        angle = START_DEGREES + SWEEP_DEGREES * k / (frames - 1)
        # PIL turns counter-clockwise for positive angles.
        rot = lambda layer: layer.rotate(-angle, resample=Image.BICUBIC, center=(cx, cy))
        frame = Image.alpha_composite(static, rot(turning))
        frame = Image.alpha_composite(frame, cap)
        frame = Image.alpha_composite(frame, rot(glow))
        frame = Image.alpha_composite(frame, rot(pointer))
        strip.paste(downscale(frame, (w, h)), (0, k * h))
    return strip


def bidirectional_knob_strip(density=1):
    """Small knob with a lit arc from the centre position to the pointer.

    Frame 0 is the centre, 1..64 turn down to the minimum, 65..128 up to the maximum; frame 129
    repeats the centre and is never shown."""
    n, frames, ss = 64, FRAMES["bidirectionalKnob"], 6 * density
    size = (n * ss, n * ss)
    c = n * ss / 2.0
    body, arc_radius, arc_width = 19.5 * ss, 27.0 * ss, 3.6 * ss
    half = SWEEP_DEGREES / 2.0

    static = Image.new("RGBA", size, (0, 0, 0, 0))
    static = Image.alpha_composite(static, shadow_layer(size, c, c, body, (1 * ss, 3 * ss), 3 * ss, 0.8))
    static = Image.alpha_composite(static, metal_disc(size, c, c, body, (58, 60, 65), 70.0, 30.0))
    track = Image.new("RGBA", size, (0, 0, 0, 0))
    box = [c - arc_radius, c - arc_radius, c + arc_radius, c + arc_radius]
    ImageDraw.Draw(track).arc(box, -90 - half, -90 + half, fill=(14, 14, 16, 255), width=int(arc_width))
    static = Image.alpha_composite(track, static)
    centre_mark = ImageDraw.Draw(static)
    x0, y0 = polar(c, c, arc_radius + arc_width * 0.9, 0)
    x1, y1 = polar(c, c, arc_radius - arc_width * 0.9, 0)
    centre_mark.line([x0, y0, x1, y1], fill=ENGRAVE + (255,), width=int(1.5 * ss))

    n *= density
    strip = Image.new("RGBA", (n, n * frames), (0, 0, 0, 0))
    for k in range(frames):
        if 1 <= k <= 64:
            angle = -half * k / 64.0
        elif 65 <= k <= 128:
            angle = half * (k - 64) / 64.0
        else:
            angle = 0.0
        frame = static.copy()
        lit = Image.new("RGBA", size, (0, 0, 0, 0))
        if angle != 0.0:
            a0, a1 = sorted((-90.0, -90.0 + angle))
            ImageDraw.Draw(lit).arc(box, a0, a1, fill=AMBER + (255,), width=int(arc_width * 0.75))
            frame = Image.alpha_composite(frame, lit.filter(ImageFilter.GaussianBlur(1.5 * ss)))
            frame = Image.alpha_composite(frame, lit)
        d = ImageDraw.Draw(frame)
        x0, y0 = polar(c, c, body - 3 * ss, angle)
        x1, y1 = polar(c, c, body * 0.3, angle)
        d.line([x0, y0, x1, y1], fill=ENGRAVE + (255,), width=int(3.2 * ss))
        strip.paste(downscale(frame, (n, n)), (0, k * n))
    return strip


# ---------------------------------------------------------------------------------------------
# Meter, switches and buttons


METER_SEGMENTS = 20


def meter_strip(density=1):
    """A row of LEDs that light from the left, green to amber to red.

    Only rows 6..21 of each 29-pixel frame are drawn: the window overlaps the two meters by
    12 pixels, and the lower meter must not cover any of the upper meter's picture."""
    w, h, frames, ss = 128, 29, FRAMES["meter"], 4 * density
    size = (w * ss, h * ss)
    top, bottom = 7 * ss, 21 * ss
    drawn_rows = slice(6 * density, 22 * density)
    pitch = 6 * ss
    first = (w * ss - METER_SEGMENTS * pitch) / 2.0 + 0.5 * ss

    def colour(i):
        if i >= METER_SEGMENTS - 3:
            return RED
        if i >= METER_SEGMENTS - 7:
            return AMBER
        return (70, 220, 90)

    base = Image.new("RGBA", size, (0, 0, 0, 0))
    ImageDraw.Draw(base).rounded_rectangle([0, top, size[0] - 1, bottom], radius=3 * ss, fill=(6, 6, 8, 255))

    w, h = w * density, h * density
    strip = Image.new("RGBA", (w, h * frames), (0, 0, 0, 0))
    for k in range(frames):
        lit_count = round(k * METER_SEGMENTS / (frames - 1))
        leds = Image.new("RGBA", size, (0, 0, 0, 0))
        d = ImageDraw.Draw(leds)
        for i in range(METER_SEGMENTS):
            x0 = first + i * pitch
            rgb = colour(i)
            fill = rgb if i < lit_count else tuple(int(v * 0.16) + 10 for v in rgb)
            d.rounded_rectangle([x0, top + 3 * ss, x0 + pitch - 1.5 * ss, bottom - 3 * ss], radius=1 * ss, fill=fill + (255,))
        frame = Image.alpha_composite(base, leds.filter(ImageFilter.GaussianBlur(1.2 * ss)))
        frame = Image.alpha_composite(frame, leds)
        # Blur and filtering spill a little: clear everything outside the drawn rows.
        pixels = np.array(downscale(frame, (w, h)))
        clipped = np.zeros_like(pixels)
        clipped[drawn_rows] = pixels[drawn_rows]
        strip.paste(Image.fromarray(clipped, "RGBA"), (0, k * h))
    return strip


def toggle_frame(size, nut_centre, nut_radius, lever_length, up, led_centre=None, ss=4, density=1):
    """A bat-handle toggle in a chrome nut; `up` is the on position."""
    w, h = size
    ss *= density
    big = (w * ss, h * ss)
    cx, cy = nut_centre[0] * ss, nut_centre[1] * ss
    r = nut_radius * ss
    frame = Image.new("RGBA", big, (0, 0, 0, 0))
    frame = Image.alpha_composite(frame, shadow_layer(big, cx, cy, r * 1.25, (1 * ss, 3 * ss), 3 * ss, 0.7))
    frame = Image.alpha_composite(frame, metal_disc(big, cx, cy, r * 1.25, (30, 31, 34), 40.0, 0.0))
    frame = Image.alpha_composite(frame, metal_disc(big, cx, cy, r, (150, 152, 158), 90.0, 50.0))
    hole = Image.new("RGBA", big, (0, 0, 0, 0))
    ImageDraw.Draw(hole).ellipse([cx - r * 0.45, cy - r * 0.45, cx + r * 0.45, cy + r * 0.45], fill=(10, 10, 12, 255))
    frame = Image.alpha_composite(frame, hole)

    direction = -1.0 if up else 1.0
    length = lever_length * ss
    tip_y = cy + direction * length
    shade = Image.new("RGBA", big, (0, 0, 0, 0))
    base_w, tip_w = r * 0.36, r * 0.22
    poly = [(cx - base_w, cy), (cx + base_w, cy), (cx + tip_w, tip_y), (cx - tip_w, tip_y)]
    ImageDraw.Draw(shade).polygon([(x + 2 * ss, y + 4 * ss) for x, y in poly], fill=(0, 0, 0, 150))
    frame = Image.alpha_composite(frame, shade.filter(ImageFilter.GaussianBlur(3 * ss)))
    # Cylindrical shading across the lever: dark edges, a bright streak left of centre.
    yy, xx = np.mgrid[0 : big[1], 0 : big[0]].astype(np.float32)
    t = (yy - cy) / (tip_y - cy)
    half_w = base_w + (tip_w - base_w) * np.clip(t, 0, 1)
    u = (xx - cx) / half_w
    inside = (t >= 0) & (t <= 1) & (np.abs(u) <= 1)
    level = 120 + 120 * np.exp(-((u + 0.35) ** 2) / 0.05) - 70 * u * u
    rgb = np.dstack([level, level, level * 1.04])
    lever = rgba_from(rgb, inside.astype(np.float32))
    frame = Image.alpha_composite(frame, lever)
    ball = tip_w * 1.7
    frame = Image.alpha_composite(frame, metal_disc(big, cx, tip_y, ball, (165, 167, 172), 120.0, 40.0))

    if led_centre is not None:
        lx, ly = led_centre[0] * ss, led_centre[1] * ss
        lr = 6 * ss
        bezel = metal_disc(big, lx, ly, lr * 1.45, (25, 25, 28), 50.0, 0.0)
        frame = Image.alpha_composite(frame, bezel)
        if up:
            glow = Image.new("RGBA", big, (0, 0, 0, 0))
            ImageDraw.Draw(glow).ellipse([lx - lr * 2.2, ly - lr * 2.2, lx + lr * 2.2, ly + lr * 2.2], fill=AMBER + (120,))
            frame = Image.alpha_composite(frame, glow.filter(ImageFilter.GaussianBlur(4 * ss)))
            frame = Image.alpha_composite(frame, metal_disc(big, lx, ly, lr, (255, 176, 60), 60.0, 30.0))
        else:
            frame = Image.alpha_composite(frame, metal_disc(big, lx, ly, lr, (70, 44, 18), 30.0, 10.0))
    return downscale(frame, (w * density, h * density))


def switch_strip(size, density=1, **kwargs):
    w, h = size[0] * density, size[1] * density
    strip = Image.new("RGBA", (w, h * 2), (0, 0, 0, 0))
    strip.paste(toggle_frame(size, up=True, density=density, **kwargs), (0, 0))
    strip.paste(toggle_frame(size, up=False, density=density, **kwargs), (0, h))
    return strip


def draw_icon(d, kind, cx, cy, s, colour):
    """Icons on a key of about 40 units; s scales units to pixels."""
    c = colour + (255,)
    if kind == "left":
        d.polygon([(cx - 9 * s, cy), (cx + 6 * s, cy - 9 * s), (cx + 6 * s, cy + 9 * s)], fill=c)
    elif kind == "right":
        d.polygon([(cx + 9 * s, cy), (cx - 6 * s, cy - 9 * s), (cx - 6 * s, cy + 9 * s)], fill=c)
    elif kind == "save":
        # A floppy disk: body, metal shutter, label.
        d.rounded_rectangle([cx - 10 * s, cy - 10 * s, cx + 10 * s, cy + 10 * s], radius=2 * s, fill=c)
        d.polygon([(cx + 6 * s, cy - 10.5 * s), (cx + 10.5 * s, cy - 6 * s), (cx + 10.5 * s, cy - 10.5 * s)], fill=(0, 0, 0, 0))
        d.rectangle([cx - 5 * s, cy - 10 * s, cx + 4 * s, cy - 3.5 * s], fill=(40, 42, 46, 255))
        d.rectangle([cx + 0.5 * s, cy - 9 * s, cx + 2.5 * s, cy - 4.5 * s], fill=c)
        d.rectangle([cx - 6.5 * s, cy + 0.5 * s, cx + 6.5 * s, cy + 8 * s], fill=(40, 42, 46, 255))
    elif kind == "delete":
        # A bin with a lid.
        d.rounded_rectangle([cx - 9 * s, cy - 9.5 * s, cx + 9 * s, cy - 7 * s], radius=1 * s, fill=c)
        d.rectangle([cx - 3 * s, cy - 11.5 * s, cx + 3 * s, cy - 9 * s], fill=c)
        d.polygon([(cx - 7.5 * s, cy - 5.5 * s), (cx + 7.5 * s, cy - 5.5 * s), (cx + 6 * s, cy + 10 * s), (cx - 6 * s, cy + 10 * s)], fill=c)
        for x in (-3.2, 0.0, 3.2):
            d.line([cx + x * s, cy - 3 * s, cx + x * s, cy + 7.5 * s], fill=(40, 42, 46, 255), width=int(1.4 * s))


def key_frame(kind, pressed, ss=8, density=1):
    """A rubber key of 40 x 40 in a transparent 60 x 60 frame, so neighbouring keys whose
    bounds overlap in the window do not cover each other."""
    n = 60
    ss *= density
    big = (n * ss, n * ss)
    c = n * ss / 2.0
    half = 20 * ss
    drop = 2 * ss if pressed else 0
    frame = Image.new("RGBA", big, (0, 0, 0, 0))
    sh = Image.new("RGBA", big, (0, 0, 0, 0))
    off = 1 * ss if pressed else 4 * ss
    ImageDraw.Draw(sh).rounded_rectangle([c - half + 1 * ss, c - half + off, c + half + 1 * ss, c + half + off], radius=7 * ss, fill=(0, 0, 0, 190))
    frame = Image.alpha_composite(frame, sh.filter(ImageFilter.GaussianBlur((1.5 if pressed else 3) * ss)))

    yy = np.mgrid[0 : big[1], 0 : big[0]][0].astype(np.float32)
    base = 52 if pressed else 66
    level = base + 26 * (1.0 - (yy - (c - half + drop)) / (2 * half))
    mask = Image.new("L", big, 0)
    ImageDraw.Draw(mask).rounded_rectangle([c - half, c - half + drop, c + half, c + half + drop], radius=7 * ss, fill=255)
    key = rgba_from(np.dstack([level, level, level * 1.05]), np.asarray(mask, np.float32) / 255.0)
    frame = Image.alpha_composite(frame, key)
    rim = ImageDraw.Draw(frame)
    rim.rounded_rectangle([c - half, c - half + drop, c + half, c + half + drop], radius=7 * ss, outline=(18, 18, 20, 255), width=int(1.2 * ss))

    icon = Image.new("RGBA", big, (0, 0, 0, 0))
    draw_icon(ImageDraw.Draw(icon), kind, c, c + drop, ss, AMBER if pressed else ENGRAVE)
    if pressed:
        frame = Image.alpha_composite(frame, icon.filter(ImageFilter.GaussianBlur(2 * ss)))
    frame = Image.alpha_composite(frame, icon)
    return downscale(frame, (n * density, n * density))


def key_strip(kind, density=1):
    n = 60 * density
    strip = Image.new("RGBA", (n, n * 2), (0, 0, 0, 0))
    strip.paste(key_frame(kind, pressed=False, density=density), (0, 0))
    strip.paste(key_frame(kind, pressed=True, density=density), (0, n))
    return strip


# ---------------------------------------------------------------------------------------------
# Background

# Where each knob picture has its knob's centre, in pixels of the picture.
DRIVE_KNOB_CENTRE = (143.5, 138.0)
RATE_KNOB_CENTRE = (133.0, 137.0)
FILTER_KNOB_CENTRE = (60.5, 58.0)


def knob_centre(name, centre_in_picture=None):
    """A knob's centre in design coordinates: its bounds plus the centre inside its picture (the
    middle of the bounds when the picture has no offset of its own)."""
    x, y, w, h = LAYOUT[name]
    cx, cy = centre_in_picture if centre_in_picture else (w / 2.0, h / 2.0)
    return (x + cx, y + cy)


DRIVE_CENTRE = knob_centre("driveKnob", DRIVE_KNOB_CENTRE)
RATE_CENTRE = knob_centre("reductionKnob", RATE_KNOB_CENTRE)
HP_CENTRE = knob_centre("highPassKnob", FILTER_KNOB_CENTRE)
LP_CENTRE = knob_centre("lowPassKnob", FILTER_KNOB_CENTRE)
SMALL_KNOB_CENTRES = [knob_centre(name) for name in ("inputTrimKnob", "outputTrimKnob", "dryMixKnob")]


def brushed_panel(size, seed, density=1):
    """Fine horizontal brushing: noise smeared along rows. The noise is drawn at the 1x density
    and enlarged, so both densities show the same brush strokes."""
    rng = np.random.RandomState(seed)
    h, w = size[1] // density, size[0] // density
    noise = rng.normal(0.0, 1.0, (h, w + 64)).astype(np.float32)
    noise = np.repeat(np.repeat(noise, density, axis=0), density, axis=1)
    kernel = np.ones(48 * density, np.float32) / (48.0 * density)
    smeared = np.apply_along_axis(lambda row: np.convolve(row, kernel, mode="same"), 1, noise)[:, 32 * density : 32 * density + size[0]]
    return smeared * 9.0


def scale(draw, centre, r_in, r_out, ticks, ss, labels=(), label_radius=0.0, label_font=None, minor=0, density=1):
    cx, cy = centre[0] * ss, centre[1] * ss
    total = (ticks - 1) * (minor + 1)
    for i in range(total + 1):
        a = START_DEGREES + SWEEP_DEGREES * i / total
        major = i % (minor + 1) == 0
        inner = r_in if major else r_in + (r_out - r_in) * 0.45
        x0, y0 = polar(cx, cy, inner * ss, a)
        x1, y1 = polar(cx, cy, r_out * ss, a)
        draw.line([x0, y0, x1, y1], fill=ENGRAVE + (255 if major else 150,), width=int((2.0 if major else 1.2) * ss))
    for i, text in enumerate(labels):
        if text:
            a = START_DEGREES + SWEEP_DEGREES * i / (len(labels) - 1)
            x, y = polar(cx, cy, label_radius * ss, a)
            engraved_text(draw, (x, y), text, label_font, depth=density)


def recess(image, box, ss, radius=6, depth=0.85, fill=PANEL_DARK):
    """A window sunk into the panel: darker inside, shadowed along its top edge."""
    x0, y0, x1, y1 = [v * ss for v in box]
    d = ImageDraw.Draw(image)
    d.rounded_rectangle([x0 - 2 * ss, y0 - 2 * ss, x1 + 2 * ss, y1 + 2 * ss], radius=(radius + 2) * ss, fill=(70, 71, 76, 255))
    d.rounded_rectangle([x0, y0, x1, y1], radius=radius * ss, fill=fill + (255,))
    edge = Image.new("RGBA", image.size, (0, 0, 0, 0))
    ImageDraw.Draw(edge).rounded_rectangle([x0, y0, x1, y0 + 6 * ss], radius=radius * ss, fill=(0, 0, 0, int(255 * depth)))
    mask = Image.new("L", image.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle([x0, y0, x1, y1], radius=radius * ss, fill=255)
    edge = edge.filter(ImageFilter.GaussianBlur(3 * ss))
    edge.putalpha(Image.fromarray(np.minimum(np.asarray(edge.getchannel("A")), np.asarray(mask))))
    image.alpha_composite(edge)


def screw(image, cx, cy, ss):
    r = 7 * ss
    size = image.size
    image.alpha_composite(shadow_layer(size, cx * ss, cy * ss, r, (1 * ss, 2 * ss), 2 * ss, 0.7))
    image.alpha_composite(metal_disc(size, cx * ss, cy * ss, r, (120, 122, 128), 80.0, 40.0))
    d = ImageDraw.Draw(image)
    x0, y0 = polar(cx * ss, cy * ss, r * 0.75, 35)
    x1, y1 = polar(cx * ss, cy * ss, r * 0.75, 215)
    d.line([x0, y0, x1, y1], fill=(30, 30, 32, 255), width=int(2 * ss))


def background(density=1):
    w, h, ss = 999, 848, 2 * density
    size = (w * ss, h * ss)
    yy, xx = np.mgrid[0 : size[1], 0 : size[0]].astype(np.float32)
    vignette = -22.0 * (((xx / size[0] - 0.5) ** 2) + ((yy / size[1] - 0.45) ** 2))
    texture = brushed_panel(size, 950, density)
    rgb = np.dstack([PANEL[i] + vignette + texture for i in range(3)])
    image = rgba_from(rgb, np.ones((size[1], size[0]), np.float32))
    d = ImageDraw.Draw(image)

    def engrave(*args, depth=1, **kwargs):
        """Engraved text whose edges keep their width in design pixels at either density."""
        engraved_text(*args, depth=depth * density, **kwargs)

    f_label = font("DejaVuSansCondensed-Bold.ttf", 13 * ss)
    f_small = font("DejaVuSansCondensed-Bold.ttf", 10 * ss)
    f_scale = font("DejaVuSansCondensed-Bold.ttf", 11 * ss)
    f_section = font("DejaVuSansCondensed-Bold.ttf", 16 * ss)
    f_logo = font("DejaVuSans-Bold.ttf", 74 * ss)
    f_maker = font("DejaVuSansCondensed-Bold.ttf", 15 * ss)

    # Top rail: I/O, presets and meters sit in a darker strip.
    d.rectangle([0, 0, size[0], 108 * ss], fill=(26, 27, 30, 255))
    d.line([0, 108 * ss, size[0], 108 * ss], fill=(8, 8, 10, 255), width=2 * ss)
    d.line([0, 110 * ss, size[0], 110 * ss], fill=(70, 71, 76, 255), width=1 * ss)

    for (cx, cy), text in zip(SMALL_KNOB_CENTRES, ("INPUT", "OUTPUT", "MIX")):
        engrave(d, (cx * ss, 90 * ss), text, f_small)
    px, py, pw, ph = LAYOUT["presetBrowser"]
    engrave(d, (centre_x("presetBrowser") * ss, 22 * ss), "PRESET", f_small)
    recess(image, (px, py, px + pw, py + ph), ss, radius=5, fill=(12, 13, 16))
    for name, text in (("previousButton", "PREV"), ("nextButton", "NEXT"), ("saveButton", "SAVE"), ("deleteButton", "DELETE")):
        engrave(d, (centre_x(name) * ss, 90 * ss), text, f_small)
    # The meters light rows 6 to 21 of their bounds (meter_strip); the window frames those rows.
    lx, ly, lw, _ = LAYOUT["outputMeterLeft"]
    rx, ry, _, _ = LAYOUT["outputMeterRight"]
    engrave(d, (centre_x("outputMeterLeft") * ss, 22 * ss), "OUTPUT", f_small)
    recess(image, (lx - 4, ly + 3, lx + lw + 4, ry + 25), ss, radius=4, fill=(14, 14, 17))
    engrave(d, ((lx - 10) * ss, (ly + 14.5) * ss), "L", f_small)
    engrave(d, ((rx - 10) * ss, (ry + 14.5) * ss), "R", f_small)

    # Filter section.
    d.rounded_rectangle([58 * ss, 128 * ss, 398 * ss, 312 * ss], radius=10 * ss, outline=(62, 63, 68, 255), width=1 * ss)
    engrave(d, (228 * ss, 140 * ss), "FILTER", f_small)
    for centre, (lowest, highest) in ((HP_CENTRE, RANGES["highPass"]), (LP_CENTRE, RANGES["lowPass"])):
        scale(d, centre, 42, 48, 6, ss, (hertz_label(lowest), "", "", "", "", hertz_label(highest)), 60, f_small, density=density)
    _, hy, _, hh = LAYOUT["highPassKnob"]
    engrave(d, (HP_CENTRE[0] * ss, (hy + hh - 10) * ss), "HIGH PASS", f_label)
    engrave(d, (LP_CENTRE[0] * ss, (hy + hh - 10) * ss), "LOW PASS", f_label)

    # Auto gain, between the filter section and the drive knob.
    ax, ay, aw, _ = LAYOUT["autoGainSwitch"]
    engrave(d, (centre_x("autoGainSwitch") * ss, (ay - 7) * ss), "AUTO GAIN", f_small)
    engrave(d, ((ax + aw + 14) * ss, (ay + 40) * ss), "ON", f_small, anchor="lm")
    engrave(d, ((ax + aw + 14) * ss, (ay + 104) * ss), "OFF", f_small, anchor="lm")

    # Logo block with the accent stripes of old studio gear.
    for i, colour in enumerate((RED, ORANGE, AMBER)):
        y = (128 + i * 8) * ss
        d.rectangle([470 * ss, y, 975 * ss, y + 4 * ss], fill=colour + (255,))
    engrave(d, (975 * ss, 214 * ss), "VEXO", f_logo, anchor="rs", depth=2)
    engrave(d, (475 * ss, 190 * ss), "MARROWTONE", f_maker, anchor="ls")
    engrave(d, (475 * ss, 210 * ss), "NEURAL 12-BIT SAMPLER", f_small, anchor="ls")

    # Rate read-out and the reducer's knob.
    rx, ry, rw, rh = LAYOUT["reductionLabel"]
    engrave(d, (centre_x("reductionLabel") * ss, (ry - 21) * ss), "SAMPLE RATE", f_label)
    recess(image, (rx - 8, ry - 7, rx + rw + 8, ry + rh + 7), ss, radius=6, fill=LCD_GLASS)
    glass = Image.new("RGBA", size, (0, 0, 0, 0))
    ImageDraw.Draw(glass).rounded_rectangle([(rx - 5) * ss, (ry - 4) * ss, (rx + rw + 5) * ss, (ry + 13) * ss], radius=5 * ss, fill=(120, 170, 210, 14))
    image.alpha_composite(glass)

    big_knobs_top = LAYOUT["driveKnob"][1]
    engrave(d, (DRIVE_CENTRE[0] * ss, (big_knobs_top - 26) * ss), "DRIVE", f_section)
    scale(d, DRIVE_CENTRE, 112, 124, 11, ss, [str(i) for i in range(11)], 136, f_scale, minor=1, density=density)
    engrave(d, (RATE_CENTRE[0] * ss, (big_knobs_top - 26) * ss), "DISTRUKT", f_section)
    scale(d, RATE_CENTRE, 106, 118, 11, ss, (hertz_label(LOWEST_REDUCED_RATE),) + ("",) * 9 + ("MAX",), 130, f_scale, minor=1, density=density)

    _, my, _, mh = LAYOUT["stereoSwitch"]
    engrave(d, (centre_x("stereoSwitch") * ss, (my - 10) * ss), "STEREO", f_label)
    engrave(d, (centre_x("stereoSwitch") * ss, (my + mh + 13) * ss), "MONO", f_label)

    # Signal path printed along the middle, as on the lid of a rack unit.
    path = "IN  \u25b8  DRIVE  \u25b8  RATE  \u25b8  MACHINE  \u25b8  FILTER  \u25b8  OUT"
    engrave(d, (742 * ss, 370 * ss), path, f_small)
    d.line([520 * ss, 352 * ss, 964 * ss, 352 * ss], fill=(62, 63, 68, 255), width=1 * ss)
    d.line([520 * ss, 388 * ss, 964 * ss, 388 * ss], fill=(62, 63, 68, 255), width=1 * ss)

    # Foot plate with vent slots.
    d.rectangle([0, 752 * ss, size[0], size[1]], fill=(24, 25, 28, 255))
    d.line([0, 752 * ss, size[0], 752 * ss], fill=(70, 71, 76, 255), width=1 * ss)
    for i in range(14):
        x = (560 + i * 28) * ss
        recess(image, (x / ss, 778, x / ss + 14, 822), ss, radius=6, fill=(8, 8, 10))
    engrave(d, (60 * ss, 800 * ss), "MARROWTONE  \u00b7  VEXO", f_section, anchor="lm")
    engrave(d, (60 * ss, 822 * ss), "STEREO LO-FI MACHINE PROCESSOR", f_small, anchor="lm")

    for cx, cy in ((14, 124), (985, 124), (14, 834), (985, 834)):
        screw(image, cx, cy, ss)

    return downscale(image, (w * density, h * density)).convert("RGB")


# ---------------------------------------------------------------------------------------------


def double_density_name(name):
    """"Save_60x60.png" -> "Save_60x60_2x.png"."""
    stem, _, suffix = name.rpartition(".")
    return f"{stem}_2x.{suffix}"


def save(image, path, palette):
    """`palette`: store 256 colours with alpha, chosen for the picture (libimagequant). The 2x
    knob strips shrink to about half (the large ones) and a twentieth (the two-way knob) of their
    RGBA files, at a mean error of about half a level of 255 and no visible banding."""
    if palette:
        image = image.quantize(colors=256, method=Image.Quantize.LIBIMAGEQUANT)
    image.save(path, optimize=True)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "resources"
    out.mkdir(parents=True, exist_ok=True)
    # File name -> drawing function of the density, and whether its 2x file is stored as a palette.
    pictures = {
        "SBack_999x848.png": (background, False),
        "PreAmp_Knob_287x276.png": (lambda d: big_knob_strip((287, 276), DRIVE_KNOB_CENTRE, 100, 76, RED, frames=FRAMES["driveKnob"], density=d), True),
        "SR_Knob_266x274.png": (lambda d: big_knob_strip((266, 274), RATE_KNOB_CENTRE, 94, 72, AMBER, frames=FRAMES["reductionKnob"], density=d), True),
        "knob_bidirectional.png": (bidirectional_knob_strip, True),
        "Hp_Knob_121x144.png": (lambda d: big_knob_strip((121, 144), FILTER_KNOB_CENTRE, 38, 28, ENGRAVE, frames=FRAMES["filterKnob"], ss=4, density=d), True),
        "VU meter_single_207x29px.png": (meter_strip, False),
        "Save_60x60.png": (lambda d: key_strip("save", d), False),
        "Delete_60x60.png": (lambda d: key_strip("delete", d), False),
        "LeftPreset_60x60.png": (lambda d: key_strip("left", d), False),
        "RightPreset_60x60.png": (lambda d: key_strip("right", d), False),
        "autogain_sw_73x120.png": (lambda d: switch_strip((73, 120), d, nut_centre=(36.5, 74), nut_radius=17, lever_length=35, led_centre=(36.5, 17)), False),
        "mono_st_sw_132x201.png": (lambda d: switch_strip((132, 201), d, nut_centre=(66, 100.5), nut_radius=30, lever_length=62), False),
    }
    only = set(sys.argv[2:])
    for name, (make, palette_2x) in pictures.items():
        for density, file_name in ((1, name), (2, double_density_name(name))):
            if only and file_name not in only:
                continue
            save(make(density), out / file_name, palette_2x and density == 2)
            print(file_name)


if __name__ == "__main__":
    main()
