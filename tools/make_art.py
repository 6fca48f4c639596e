#!/usr/bin/python3
"""Draws the Brimwater pictures that the build embeds.

    make_art.py background OUT.png   installer banner, 640 x 360 RGB
    make_art.py title OUT.png        settings-window title art, 202 x 202 RGBA
    make_art.py preview OUT.png      preview picture, 400 x 300 RGBA

Every run gives the same bytes: nothing is random, the font layout is PIL's
basic engine (no dependence on whether raqm is installed) and the PNG time
stamp is a constant.
"""

import collections
import math
import os
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngwrite  # noqa: E402
from colours import lerp, stop_colour  # noqa: E402

FONT_DIR = "/usr/share/fonts/truetype/dejavu/"
TITLE = "Brimwater"

# The banner's first IDAT holds exactly this many bytes of image data.
FIRST_IDAT_BYTES = 8192

SKY_STOPS = [
    (0.00, (12, 18, 52)),
    (0.30, (30, 40, 96)),
    (0.58, (92, 70, 132)),
    (0.78, (196, 108, 118)),
    (0.92, (232, 140, 102)),
    (1.00, (246, 178, 124)),
]
SEA_STOPS = [
    (0.00, (168, 112, 116)),
    (0.06, (104, 76, 112)),
    (0.30, (38, 46, 92)),
    (1.00, (8, 16, 42)),
]
SUN_CORE = (255, 253, 242)
SUN_RIM = (255, 222, 150)
GLITTER = (255, 214, 150)
TROUGH = (6, 10, 30)
LETTER_TOP = (255, 251, 240)
LETTER_BOTTOM = (250, 206, 142)


def vertical_gradient(width, height, stops):
    column = Image.new("RGB", (1, height))
    column.putdata([stop_colour(stops, (y + 0.5) / height) for y in range(height)])
    return column.resize((width, height), Image.NEAREST)


def paint(base, colour, mask):
    return Image.composite(Image.new("RGB", base.size, colour), base, mask)


def brighten(base, colour, mask):
    """Adds light: colour scaled by the mask, added to the picture."""
    light = Image.composite(Image.new("RGB", base.size, colour), Image.new("RGB", base.size, 0), mask)
    return ImageChops.add(base, light)


def ellipse_mask(size, box, level=255):
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).ellipse(box, fill=level)
    return mask


def font(name, size):
    return ImageFont.truetype(FONT_DIR + name, size, layout_engine=ImageFont.Layout.BASIC)


# Placement of the sea scene on a canvas, in canvas pixels.
#
# Everything is drawn from flat shapes over gradients that change only from
# row to row: a row then repeats the one above except at the shapes' edges,
# which is what PNG's filters and deflate compress best. No per-pixel noise
# and no two-dimensional blurs.
Scene = collections.namedtuple("Scene", "width height horizon sun_x sun_r")

# Halo steps round the sun: (radius in sun radii, light added).
HALO_STEPS = [(3.0, 10), (2.2, 12), (1.6, 16)]
# Long flat clouds low in the sky: (centre x of width, height of horizon, length of width, thickness).
CLOUDS = [(0.14, 0.80, 0.22, 0.016), (0.30, 0.90, 0.16, 0.012), (0.78, 0.84, 0.24, 0.015)]
# The sun's path on the water: (depth of the sea's height, half length in sun radii, thickness in
# sun radii).
GLINTS = [(0.05, 1.05, 0.10), (0.14, 0.90, 0.09), (0.26, 0.72, 0.09), (0.40, 0.56, 0.10),
          (0.56, 0.42, 0.11), (0.74, 0.30, 0.12), (0.92, 0.20, 0.13)]
# Long swells across the sea: (depth, amplitude of the sea's height, phase).
SWELLS = [(0.20, 0.010, 0.4), (0.46, 0.016, 1.9), (0.78, 0.024, 3.1)]


def draw_sky(scene):
    w, hz, r = scene.width, scene.horizon, scene.sun_r
    sky = vertical_gradient(w, hz, SKY_STOPS)
    sun_y = hz + r * 0.25
    for radius, light in HALO_STEPS:
        box = (scene.sun_x - r * radius * 1.5, sun_y - r * radius, scene.sun_x + r * radius * 1.5, sun_y + r * radius)
        sky = brighten(sky, (light * 2, light, light // 2), ellipse_mask(sky.size, box))
    for cx, cy, length, thick in CLOUDS:
        x, y, half, t = cx * w, cy * hz, length * w / 2, thick * hz
        cloud = Image.new("L", sky.size, 0)
        ImageDraw.Draw(cloud).rounded_rectangle((x - half, y - t, x + half, y + t), radius=t, fill=255)
        sky = paint(sky, (98, 64, 112), cloud)
        lit = Image.new("L", sky.size, 0)
        ImageDraw.Draw(lit).rounded_rectangle((x - half * 0.8, y + t * 0.3, x + half * 0.8, y + t), radius=t * 0.35,
                                              fill=255)
        sky = paint(sky, (214, 126, 118), lit)
    # The sun itself, its lower rim already below the sea.
    sky = paint(sky, SUN_RIM, ellipse_mask(sky.size, (scene.sun_x - r, sun_y - r, scene.sun_x + r, sun_y + r)))
    core = r * 0.82
    return paint(sky, SUN_CORE, ellipse_mask(sky.size, (scene.sun_x - core, sun_y - core, scene.sun_x + core,
                                                        sun_y + core)))


def draw_sea(scene):
    w, h, hz, r = scene.width, scene.height, scene.horizon, scene.sun_r
    sea_h = h - hz
    sea = vertical_gradient(w, sea_h, SEA_STOPS)
    d = ImageDraw.Draw(sea)
    for depth, amplitude, phase in SWELLS:
        y = sea_h * depth
        pen = max(1, int(round(sea_h * (0.006 + 0.012 * depth))))
        points = [(w * i / 64.0, y + sea_h * amplitude * math.sin(phase + 2 * math.pi * 2.5 * i / 64.0))
                  for i in range(65)]
        d.line(points, fill=lerp(TROUGH, (70, 64, 120), 0.6 + 0.4 * depth), width=pen, joint="curve")
    for depth, half, thick in GLINTS:
        y = sea_h * depth
        t = r * thick * (0.5 + depth)
        d.rounded_rectangle((scene.sun_x - r * half * (1 + depth), y - t, scene.sun_x + r * half * (1 + depth), y + t),
                            radius=t, fill=GLITTER)
    # A bright hairline where the sea meets the sky.
    d.rectangle((0, 0, w, max(1, int(round(h / 300.0)))), fill=(236, 150, 120))
    return sea


HEADLAND_PROFILE = [(0.0, 0.075), (0.10, 0.092), (0.22, 0.080), (0.38, 0.052), (0.55, 0.030),
                    (0.75, 0.014), (0.92, 0.004), (1.0, 0.0)]


def draw_headland(canvas, scene, side):
    """A low distant headland rising from one edge of the horizon, in haze."""
    w, hz = scene.width, scene.horizon
    span = w * 0.34
    pts = []
    for i in range(121):
        t = i / 120.0
        for (t0, h0), (t1, h1) in zip(HEADLAND_PROFILE, HEADLAND_PROFILE[1:]):
            if t <= t1:
                u = (t - t0) / (t1 - t0)
                u = u * u * (3 - 2 * u)
                rise = h0 + (h1 - h0) * u
                break
        x = t * span if side < 0 else w - t * span
        pts.append((x, hz - rise * hz))
    pts += [(pts[-1][0], hz + 1), (pts[0][0], hz + 1)]
    mask = Image.new("L", canvas.size, 0)
    ImageDraw.Draw(mask).polygon(pts, fill=255)
    return paint(canvas, (62, 42, 82), mask)


def draw_gulls(canvas, scene, places):
    d = ImageDraw.Draw(canvas)
    for x, y, span in places:
        width = max(1, int(round(span * 0.12)))
        d.line([(x - span, y - span * 0.28), (x - span * 0.45, y - span * 0.36), (x, y)], fill=(36, 28, 58), width=width)
        d.line([(x, y), (x + span * 0.45, y - span * 0.36), (x + span, y - span * 0.28)], fill=(36, 28, 58), width=width)
    return canvas


def render_scene(scene, headland_side=-1, gulls=()):
    canvas = Image.new("RGB", (scene.width, scene.height))
    canvas.paste(draw_sky(scene), (0, 0))
    canvas.paste(draw_sea(scene), (0, scene.horizon))
    if headland_side:
        canvas = draw_headland(canvas, scene, headland_side)
    return draw_gulls(canvas, scene, gulls)


def fitted_size(face, text, spacing_ratio, width):
    """The font size at which the spaced-out text is width pixels wide."""
    probe = 200
    f = font(face, probe)
    natural = sum(f.getlength(ch) for ch in text) + probe * spacing_ratio * (len(text) - 1)
    return int(probe * width / natural)


def letter_layer(size, text, face, font_size, centre, spacing):
    """Mask of the spaced-out lettering centred on centre; returns the mask
    and the text's bounding box."""
    f = font(face, font_size)
    widths = [f.getlength(ch) for ch in text]
    total = sum(widths) + spacing * (len(text) - 1)
    x = centre[0] - total / 2
    # Centre on the cap height rather than the full ascent.
    cap_top = f.getbbox("B")[1]
    cap_h = f.getbbox("B")[3] - cap_top
    y = centre[1] - cap_top - cap_h / 2
    mask = Image.new("L", size, 0)
    d = ImageDraw.Draw(mask)
    for ch, cw in zip(text, widths):
        d.text((x, y), ch, font=f, fill=255)
        x += cw + spacing
    return mask, (centre[0] - total / 2, centre[1] - cap_h / 2, centre[0] + total / 2, centre[1] + cap_h / 2)


def shifted(mask, dx, dy):
    out = Image.new("L", mask.size, 0)
    out.paste(mask, (int(round(dx)), int(round(dy))))
    return out


def draw_title(canvas, text, face, font_size, centre, spacing):
    mask, box = letter_layer(canvas.size, text, face, font_size, centre, spacing)
    # A flat dark shadow, a thin darker edge that keeps the letters crisp
    # against the bright sky, then the gilded letters.
    off = font_size * 0.035
    canvas = paint(canvas, (14, 10, 34), shifted(mask, off, off * 1.4).point(lambda v: v * 3 // 4))
    canvas = paint(canvas, (60, 34, 40), mask.filter(ImageFilter.MaxFilter(3)))
    top, bottom = box[1] - font_size * 0.05, box[3] + font_size * 0.25
    fill = vertical_gradient(canvas.size[0], canvas.size[1],
                             [(0.0, LETTER_TOP), (max(0.0, top / canvas.size[1]), LETTER_TOP),
                              (min(1.0, bottom / canvas.size[1]), LETTER_BOTTOM), (1.0, LETTER_BOTTOM)])
    canvas = Image.composite(fill, canvas, mask)
    return canvas, box


def draw_caption(canvas, text, font_size, centre, spacing, colour, rule=0.0):
    mask, box = letter_layer(canvas.size, text, "DejaVuSans.ttf", font_size, centre, spacing)
    canvas = paint(canvas, (14, 10, 34), shifted(mask, font_size * 0.06, font_size * 0.08))
    if rule:
        d = ImageDraw.Draw(mask)
        y = (box[1] + box[3]) / 2
        gap = font_size * 1.0
        thick = max(1.0, font_size * 0.08)
        d.rectangle((box[0] - gap - rule, y - thick / 2, box[0] - gap, y + thick / 2), fill=200)
        d.rectangle((box[2] + gap, y - thick / 2, box[2] + gap + rule, y + thick / 2), fill=200)
    return paint(canvas, colour, mask)


SS = 3  # supersampling factor for every picture
BANNER_HORIZON = 0.655  # of the banner's height


def background():
    w, h = 640 * SS, 360 * SS
    scene = Scene(w, h, horizon=int(h * BANNER_HORIZON), sun_x=w * 0.5, sun_r=h * 0.085)
    canvas = render_scene(scene, headland_side=-1,
                          gulls=[(w * 0.80, h * 0.40, w * 0.016), (w * 0.845, h * 0.445, w * 0.011)])
    size = fitted_size("DejaVuSerif.ttf", TITLE, 0.045, w * 0.80)
    canvas, box = draw_title(canvas, TITLE, "DejaVuSerif.ttf", size, (w * 0.5, h * 0.27), size * 0.045)
    canvas = draw_caption(canvas, "SCREEN SAVER", int(h * 0.042), (w * 0.5, box[3] + h * 0.085), h * 0.030,
                          (255, 226, 190), rule=w * 0.07)
    return canvas.resize((640, 360), Image.BOX)


def preview():
    w, h = 400 * SS, 300 * SS
    scene = Scene(w, h, horizon=int(h * 0.64), sun_x=w * 0.5, sun_r=h * 0.09)
    canvas = render_scene(scene, headland_side=1, gulls=[(w * 0.18, h * 0.50, w * 0.02)])
    size = fitted_size("DejaVuSerif-Bold.ttf", TITLE, 0.03, w * 0.84)
    canvas, _ = draw_title(canvas, TITLE, "DejaVuSerif-Bold.ttf", size, (w * 0.5, h * 0.29), size * 0.03)
    return canvas.resize((400, 300), Image.BOX)


def title():
    w, h = 202 * SS, 202 * SS
    scene = Scene(w, h, horizon=int(h * 0.60), sun_x=w * 0.5, sun_r=h * 0.11)
    canvas = render_scene(scene, headland_side=0)
    size = fitted_size("DejaVuSerif-Bold.ttf", TITLE, 0.0, w * 0.80)
    canvas, _ = draw_title(canvas, TITLE, "DejaVuSerif-Bold.ttf", size, (w * 0.5, h * 0.27), 0)
    # A gilded frame makes the square read as an emblem.
    d = ImageDraw.Draw(canvas)
    inset = 5 * SS
    d.rounded_rectangle((inset, inset, w - 1 - inset, h - 1 - inset), radius=14 * SS, outline=(236, 192, 128),
                        width=SS * 2)
    frame = Image.new("L", (w, h), 0)
    ImageDraw.Draw(frame).rounded_rectangle((0, 0, w - 1, h - 1), radius=18 * SS, outline=255, width=inset)
    canvas = paint(canvas, (14, 20, 50), frame)
    return canvas.resize((202, 202), Image.BOX)


def opaque_rgba(picture):
    rgba = picture.convert("RGBA")
    rgba.putalpha(255)
    return rgba


def main(argv):
    if len(argv) != 3 or argv[1] not in ("background", "title", "preview"):
        sys.stderr.write("usage: make_art.py background|title|preview OUT.png\n")
        return 2
    kind, out = argv[1], argv[2]
    if kind == "background":
        picture = background()
        stream = pngwrite.png_image_data(picture, pngwrite.COLOUR_TYPE_RGB)
        # The banner is carried as two IDAT chunks, the first one full; a
        # check that survives python -O, unlike assert.
        if len(stream) <= FIRST_IDAT_BYTES:
            sys.stderr.write("make_art.py: banner image data is only %d bytes, too short for two IDAT chunks\n"
                             % len(stream))
            return 1
        data = pngwrite.png_file(picture, pngwrite.COLOUR_TYPE_RGB,
                                 ancillary=[pngwrite.phys_chunk(2835), pngwrite.time_chunk(2020, 9, 25, 12, 0, 0)],
                                 idat_sizes=[FIRST_IDAT_BYTES], stream=stream)
    elif kind == "title":
        data = pngwrite.png_file(opaque_rgba(title()), pngwrite.COLOUR_TYPE_RGBA)
    else:
        data = pngwrite.png_file(opaque_rgba(preview()), pngwrite.COLOUR_TYPE_RGBA)
    with open(out, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
