#!/usr/bin/python3
"""Draws the Brimwater pictures that the build embeds.

    make_art.py background OUT.png   installer banner, 640 x 360 RGB
    make_art.py title OUT.png        settings-window title art, 202 x 202 RGBA
    make_art.py preview OUT.png      preview picture, 400 x 300 RGBA

Every run gives the same bytes: all randomness comes from fixed seeds, the
font layout is PIL's basic engine (no dependence on whether raqm is
installed) and the PNG time stamp is a constant.
"""

import collections
import math
import os
import random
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
GLOW = (255, 156, 84)
GLITTER = (255, 214, 150)
TROUGH = (6, 10, 30)
LETTER_TOP = (255, 251, 240)
LETTER_BOTTOM = (250, 206, 142)


def vertical_gradient(width, height, stops):
    column = Image.new("RGB", (1, height))
    column.putdata([stop_colour(stops, (y + 0.5) / height) for y in range(height)])
    return column.resize((width, height), Image.NEAREST)


_DISTANCE = None


def distance_map():
    """256 x 256 'L' image of the distance from the centre, 255 at the
    inscribed circle and beyond, so that a stretched copy ends exactly at its
    ellipse."""
    global _DISTANCE
    if _DISTANCE is None:
        values = []
        for y in range(256):
            for x in range(256):
                d = math.hypot(x - 127.5, y - 127.5) / 128.0
                values.append(min(255, int(round(d * 255))))
        _DISTANCE = Image.new("L", (256, 256))
        _DISTANCE.putdata(values)
    return _DISTANCE


def soft_spot(size, cx, cy, rx, ry, peak, power):
    """An 'L' mask that is peak at (cx, cy) and falls to 0 at the ellipse
    with radii rx, ry, following (1 - d) ** power."""
    mask = Image.new("L", size, 0)
    w = max(1, int(2 * rx))
    h = max(1, int(2 * ry))
    lut = [int(round(peak * max(0.0, 1.0 - v / 255.0) ** power)) for v in range(256)]
    spot = distance_map().resize((w, h), Image.BILINEAR).point(lut)
    mask.paste(spot, (int(round(cx - w / 2)), int(round(cy - h / 2))))
    return mask


def tint(base, colour, mask):
    return Image.composite(Image.new("RGB", base.size, colour), base, mask)


def brighten(base, colour, mask):
    """Adds light: colour scaled by the mask, added to the picture."""
    light = Image.composite(Image.new("RGB", base.size, colour), Image.new("RGB", base.size, 0), mask)
    return ImageChops.add(base, light)


def font(name, size):
    return ImageFont.truetype(FONT_DIR + name, size, layout_engine=ImageFont.Layout.BASIC)


# Placement of the sea scene on a canvas, in canvas pixels, and the seed of
# its random details.
Scene = collections.namedtuple("Scene", "width height horizon sun_x sun_r seed")


def draw_sky(scene):
    w, hz = scene.width, scene.horizon
    sky = vertical_gradient(w, hz, SKY_STOPS)
    sun_y = hz + scene.sun_r * 0.25
    r = scene.sun_r
    # Wide warm haze along the horizon, then the tighter halo round the sun.
    sky = brighten(sky, GLOW, soft_spot(sky.size, scene.sun_x, hz, w * 0.75, hz * 0.55, 90, 1.6))
    sky = brighten(sky, (255, 170, 100), soft_spot(sky.size, scene.sun_x, sun_y, r * 5.0, r * 4.2, 110, 2.2))

    rng = random.Random(scene.seed)
    # Stars in the dark upper sky, fainter towards the glow.
    stars = Image.new("L", sky.size, 0)
    sd = ImageDraw.Draw(stars)
    for _ in range(int(w * hz / 6000)):
        x = rng.uniform(0, w)
        y = rng.uniform(0, hz * 0.5)
        if abs(x - scene.sun_x) < w * 0.18 and y > hz * 0.3:
            continue
        level = int(rng.uniform(40, 170) * (1 - y / (hz * 0.55)))
        size = w / 640.0 * rng.choice((0.5, 0.6, 0.7, 0.9, 1.2))
        sd.ellipse((x - size, y - size, x + size, y + size), fill=level)
    sky = brighten(sky, (255, 250, 235), stars)

    # Long thin clouds low in the sky, lit from below.
    shade = Image.new("L", sky.size, 0)
    lit = Image.new("L", sky.size, 0)
    dshade = ImageDraw.Draw(shade)
    dlit = ImageDraw.Draw(lit)
    for _ in range(9):
        cx = rng.uniform(-0.1, 1.1) * w
        cy = hz * rng.uniform(0.50, 0.86)
        length = w * rng.uniform(0.12, 0.34)
        thick = hz * rng.uniform(0.010, 0.024)
        for _ in range(5):
            ox = cx + rng.uniform(-0.5, 0.5) * length
            oy = cy + rng.uniform(-1.2, 1.2) * thick
            ln = length * rng.uniform(0.35, 0.75)
            dshade.ellipse((ox - ln / 2, oy - thick, ox + ln / 2, oy + thick), fill=110)
            dlit.ellipse((ox - ln / 2.3, oy + thick * 0.2, ox + ln / 2.3, oy + thick * 1.1), fill=150)
    blur = max(1.0, hz * 0.012)
    shade = shade.filter(ImageFilter.GaussianBlur(blur))
    lit = lit.filter(ImageFilter.GaussianBlur(blur * 0.8))
    sky = tint(sky, (74, 52, 100), shade)
    near = soft_spot(sky.size, scene.sun_x, hz, w * 0.6, hz * 0.9, 255, 1.0)
    sky = brighten(sky, (250, 150, 110), ImageChops.multiply(lit, near))

    # The sun itself, its lower rim already below the sea.
    disc = Image.new("L", sky.size, 0)
    ImageDraw.Draw(disc).ellipse((scene.sun_x - r, sun_y - r, scene.sun_x + r, sun_y + r), fill=255)
    disc = disc.filter(ImageFilter.GaussianBlur(r * 0.04))
    sun = Image.composite(Image.new("RGB", sky.size, SUN_CORE), Image.new("RGB", sky.size, SUN_RIM),
                          soft_spot(sky.size, scene.sun_x, sun_y, r * 2.2, r * 2.2, 255, 0.8))
    sky = Image.composite(sun, sky, disc)
    return brighten(sky, (255, 220, 170), soft_spot(sky.size, scene.sun_x, sun_y, r * 1.7, r * 1.7, 70, 2.0))


def draw_sea(scene):
    w, h, hz = scene.width, scene.height, scene.horizon
    sea_h = h - hz
    sea = vertical_gradient(w, sea_h, SEA_STOPS)
    sea = brighten(sea, GLOW, soft_spot(sea.size, scene.sun_x, 0, w * 0.7, sea_h * 0.35, 90, 1.5))
    # Soft column of reflected light under the sun.
    column = soft_spot(sea.size, scene.sun_x, sea_h * 0.35, scene.sun_r * 2.2, sea_h * 0.9, 110, 1.3)
    sea = brighten(sea, (230, 130, 70), column)

    rng = random.Random(scene.seed + 1)
    crest = Image.new("L", sea.size, 0)
    trough = Image.new("L", sea.size, 0)
    glitter = Image.new("L", sea.size, 0)
    dc = ImageDraw.Draw(crest)
    dt = ImageDraw.Draw(trough)
    dg = ImageDraw.Draw(glitter)
    scale = w / 640.0
    y = 0.0
    while y < sea_h:
        near = y / sea_h  # 0 at the horizon, 1 at the bottom edge
        gap = (0.45 + 7.5 * near ** 1.6) * scale
        thick = (0.25 + 1.5 * near ** 1.4) * scale
        dash = (5 + 58 * near ** 1.2) * scale
        pen = max(1, int(round(thick)))
        x = rng.uniform(-dash, 0)
        while x < w:
            length = dash * rng.uniform(0.3, 1.3)
            yy = y + rng.uniform(-0.5, 0.5) * gap
            level = int(rng.uniform(50, 130) * (0.5 + 0.5 * near))
            rise = thick * rng.uniform(1.0, 1.8)
            # Each wavelet: a lit upper arc and a shaded hollow below it.
            dc.arc((x, yy, x + length, yy + rise * 2), 192, 348, fill=level, width=pen)
            dt.ellipse((x + length * 0.12, yy + rise * 1.0, x + length * 0.88, yy + rise * 1.0 + thick * 2.2),
                       fill=min(255, int(level * 1.2)))
            x += length + dash * rng.uniform(0.3, 1.6)
        # Glitter: bright short arcs scattered round the sun's column.
        spread = scene.sun_r * (0.6 + 3.0 * near)
        for _ in range(int(3 + 6 * near)):
            dx = rng.gauss(0, spread * 0.5)
            fall = math.exp(-(dx / spread) ** 2 * 1.6)
            length = (2 + 16 * near) * scale * rng.uniform(0.5, 1.5) * (0.5 + fall)
            yy = y + rng.uniform(-0.5, 0.5) * gap
            gx = scene.sun_x + dx
            rise = thick * 1.5
            dg.arc((gx - length / 2, yy, gx + length / 2, yy + rise * 2), 192, 348,
                   fill=int(255 * fall * rng.uniform(0.55, 1.0)), width=max(1, int(round(thick * 1.2))))
        y += gap
    soften = max(0.6, 0.9 * scale)
    crest = crest.filter(ImageFilter.GaussianBlur(soften))
    trough = trough.filter(ImageFilter.GaussianBlur(soften))
    glitter = glitter.filter(ImageFilter.GaussianBlur(soften * 0.7))
    # Crests pick up the sky's light, more so under the glow.
    warm = soft_spot(sea.size, scene.sun_x, 0, w * 0.55, sea_h * 1.2, 255, 0.7)
    sea = brighten(sea, (120, 96, 150), crest)
    sea = brighten(sea, (160, 90, 40), ImageChops.multiply(crest, warm))
    sea = tint(sea, TROUGH, trough.point(lambda v: v * 0.6))
    sea = brighten(sea, GLITTER, glitter)
    # A bright hairline where the sea meets the sky.
    line = soft_spot(sea.size, scene.sun_x, 0, w * 0.9, max(2.0, 2.2 * scale), 200, 1.2)
    sea = brighten(sea, (255, 200, 150), line)
    return sea


HEADLAND_PROFILE = [(0.0, 0.075), (0.10, 0.092), (0.22, 0.080), (0.38, 0.052), (0.55, 0.030),
                    (0.75, 0.014), (0.92, 0.004), (1.0, 0.0)]


def draw_headland(canvas, scene, side):
    """A low distant headland rising from one edge of the horizon, in haze."""
    w, hz = scene.width, scene.horizon
    rng = random.Random(scene.seed + 7)
    mask = Image.new("L", canvas.size, 0)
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
        rise = rise * hz + rng.uniform(-0.0015, 0.0015) * hz * (rise > 0.004)
        x = t * span if side < 0 else w - t * span
        pts.append((x, hz - max(0.0, rise)))
    pts += [(pts[-1][0], hz + 1), (pts[0][0], hz + 1)]
    ImageDraw.Draw(mask).polygon(pts, fill=255)
    mask = mask.filter(ImageFilter.GaussianBlur(max(0.5, w / 1400.0)))
    top = (hz - 0.1 * hz) / canvas.size[1]
    body = vertical_gradient(canvas.size[0], canvas.size[1],
                             [(0.0, (52, 36, 74)), (top, (52, 36, 74)), (hz / canvas.size[1], (104, 64, 96)),
                              (1.0, (104, 64, 96))])
    return Image.composite(body, canvas, mask)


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


def draw_title(canvas, text, face, font_size, centre, spacing):
    mask, box = letter_layer(canvas.size, text, face, font_size, centre, spacing)
    # Dark soft shadow first, then a faint warm glow, then the gilded letters.
    off = font_size * 0.035
    shade = Image.new("L", canvas.size, 0)
    shade.paste(mask, (int(round(off)), int(round(off * 1.4))))
    shade = shade.filter(ImageFilter.GaussianBlur(font_size * 0.05)).point(lambda v: int(v * 0.75))
    canvas = tint(canvas, (10, 8, 28), shade)
    halo = mask.filter(ImageFilter.GaussianBlur(font_size * 0.18)).point(lambda v: int(v * 0.45))
    canvas = brighten(canvas, (120, 80, 60), halo)
    top, bottom = box[1] - font_size * 0.05, box[3] + font_size * 0.25
    fill = vertical_gradient(canvas.size[0], canvas.size[1],
                             [(0.0, LETTER_TOP), (max(0.0, top / canvas.size[1]), LETTER_TOP),
                              (min(1.0, bottom / canvas.size[1]), LETTER_BOTTOM), (1.0, LETTER_BOTTOM)])
    # A thin darker edge keeps the letters crisp against the bright sky.
    edge = mask.filter(ImageFilter.MaxFilter(3))
    canvas = tint(canvas, (60, 34, 40), edge.point(lambda v: int(v * 0.55)))
    canvas = Image.composite(fill, canvas, mask)
    return canvas, box


def draw_caption(canvas, text, font_size, centre, spacing, colour, rule=0.0):
    mask, box = letter_layer(canvas.size, text, "DejaVuSans.ttf", font_size, centre, spacing)
    shade = mask.filter(ImageFilter.GaussianBlur(font_size * 0.25)).point(lambda v: int(v * 0.6))
    canvas = tint(canvas, (10, 8, 28), shade)
    if rule:
        d = ImageDraw.Draw(mask)
        y = (box[1] + box[3]) / 2
        gap = font_size * 1.0
        thick = max(1.0, font_size * 0.08)
        d.rectangle((box[0] - gap - rule, y - thick / 2, box[0] - gap, y + thick / 2), fill=200)
        d.rectangle((box[2] + gap, y - thick / 2, box[2] + gap + rule, y + thick / 2), fill=200)
    return Image.composite(Image.new("RGB", canvas.size, colour), canvas, mask)


def fine_texture(image, top, seed, amount):
    """Faint grain below row top: it breaks up banding in the smooth
    gradients of the water the way a photograph's grain would."""
    w, h = image.size
    rng = random.Random(seed)
    rows = h - top
    grain = Image.frombytes("L", (w, rows), rng.randbytes(w * rows))
    grain = grain.point(lambda v: 128 + (v - 128) * amount // 128)
    lower = image.crop((0, top, w, h))
    lighter = ImageChops.add(lower, Image.merge("RGB", [grain] * 3), 1.0, -128)
    image = image.copy()
    image.paste(lighter, (0, top))
    return image


SS = 3  # supersampling factor for every picture
BANNER_HORIZON = 0.655  # of the banner's height


def background():
    w, h = 640 * SS, 360 * SS
    scene = Scene(w, h, horizon=int(h * BANNER_HORIZON), sun_x=w * 0.5, sun_r=h * 0.085, seed=2020)
    canvas = render_scene(scene, headland_side=-1,
                          gulls=[(w * 0.80, h * 0.40, w * 0.016), (w * 0.845, h * 0.445, w * 0.011)])
    size = fitted_size("DejaVuSerif.ttf", TITLE, 0.045, w * 0.80)
    canvas, box = draw_title(canvas, TITLE, "DejaVuSerif.ttf", size, (w * 0.5, h * 0.27), size * 0.045)
    canvas = draw_caption(canvas, "SCREEN SAVER", int(h * 0.042), (w * 0.5, box[3] + h * 0.085), h * 0.030,
                          (255, 226, 190), rule=w * 0.07)
    picture = canvas.resize((640, 360), Image.LANCZOS)
    return fine_texture(picture, int(360 * BANNER_HORIZON), 925, 3)


def preview():
    w, h = 400 * SS, 300 * SS
    scene = Scene(w, h, horizon=int(h * 0.64), sun_x=w * 0.5, sun_r=h * 0.09, seed=1995)
    canvas = render_scene(scene, headland_side=1, gulls=[(w * 0.18, h * 0.50, w * 0.02)])
    size = fitted_size("DejaVuSerif-Bold.ttf", TITLE, 0.03, w * 0.84)
    canvas, _ = draw_title(canvas, TITLE, "DejaVuSerif-Bold.ttf", size, (w * 0.5, h * 0.29), size * 0.03)
    return canvas.resize((400, 300), Image.LANCZOS)


def title():
    w, h = 202 * SS, 202 * SS
    scene = Scene(w, h, horizon=int(h * 0.60), sun_x=w * 0.5, sun_r=h * 0.11, seed=925)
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
    canvas = tint(canvas, (14, 20, 50), frame)
    return canvas.resize((202, 202), Image.LANCZOS)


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
