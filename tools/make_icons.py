#!/usr/bin/python3
"""Draws the Brimwater emblem and writes the two icon files the build needs.

    make_icons.py installer OUT.ico   eight 32-bit bitmap images
    make_icons.py launcher OUT.ico    8-bit, 4-bit and one PNG image

Every size is drawn afresh from the same shapes (a rounded badge holding a
sunset over waves) rather than shrunk from the largest, so that the small
sizes stay crisp; line widths never drop below one pixel.
"""

import math
import os
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngwrite  # noqa: E402
from colours import lerp, stop_colour  # noqa: E402

INSTALLER_SIZES = (256, 64, 48, 40, 32, 24, 22, 16)
# (size, bits per pixel); 0 bits means the 32-bit PNG-compressed form.
LAUNCHER_IMAGES = ((16, 8), (22, 8), (24, 8), (32, 4), (48, 4), (40, 4), (64, 4), (256, 0))

SUPERSAMPLE = 8
HORIZON = 0.60  # of the badge's height, from its top
SKY = [(0.0, (22, 30, 84)), (0.45, (92, 64, 138)), (0.80, (226, 112, 96)), (1.0, (252, 176, 100))]
SEA = [(0.0, (40, 54, 120)), (1.0, (10, 20, 56))]
SUN = (255, 226, 140)
SUN_CORE = (255, 248, 220)
WAVE = (118, 160, 228)
WAVE_NEAR = (168, 200, 246)
GLINT = (255, 214, 130)
RIM = (14, 18, 48)


def wave_points(x0, x1, y, amplitude, phase, steps=48):
    return [(x0 + (x1 - x0) * i / steps,
             y + amplitude * math.sin(phase + 2 * math.pi * 1.5 * i / steps)) for i in range(steps + 1)]


def emblem(size):
    """The emblem as an RGBA picture of size x size."""
    s = SUPERSAMPLE
    big = size * s
    margin = size / 32.0 * s
    box = (margin, margin, big - margin, big - margin)
    side = big - 2 * margin
    hz = margin + side * HORIZON
    px = s  # one target pixel, in supersampled units

    art = Image.new("RGB", (big, big))
    d = ImageDraw.Draw(art)
    for y in range(big):
        if y < hz:
            colour = stop_colour(SKY, max(0.0, (y - margin) / (hz - margin)))
        else:
            colour = stop_colour(SEA, min(1.0, (y - hz) / (big - margin - hz)))
        d.line([(0, y), (big, y)], fill=colour)

    cx = big / 2
    r = side * 0.22
    # Warm glow round the sun in two flat steps (flat shapes keep the
    # PNG-compressed size small), then the half-set disc and its core.
    sky_clip = Image.new("L", (big, big), 0)
    ImageDraw.Draw(sky_clip).rectangle((0, 0, big, hz), fill=255)
    for spread, level in ((1.9, 60), (1.4, 70)):
        glow = Image.new("L", (big, big), 0)
        ImageDraw.Draw(glow).ellipse((cx - r * spread, hz - r * spread * 0.8, cx + r * spread, hz + r * spread * 0.8),
                                     fill=level)
        art = Image.composite(Image.new("RGB", art.size, (255, 170, 100)), art, ImageChops.multiply(glow, sky_clip))
    disc = Image.new("L", (big, big), 0)
    ImageDraw.Draw(disc).ellipse((cx - r, hz - r, cx + r, hz + r), fill=255)
    core = Image.new("L", (big, big), 0)
    ImageDraw.Draw(core).ellipse((cx - r * 0.62, hz - r * 0.62, cx + r * 0.62, hz + r * 0.62), fill=255)
    sun = Image.composite(Image.new("RGB", art.size, SUN_CORE), Image.new("RGB", art.size, SUN), core)
    art = Image.composite(sun, art, ImageChops.multiply(disc, sky_clip))
    d = ImageDraw.Draw(art)

    # The sun's path on the water, glints shortening towards the viewer,
    # laid between two long swells across the badge.
    sea_h = big - margin - hz
    glint_h = max(px, side * 0.035)
    for dy, half in ((0.13, 0.80), (0.50, 0.52), (0.86, 0.28)):
        y = hz + sea_h * dy
        d.rounded_rectangle((cx - r * half, y - glint_h / 2, cx + r * half, y + glint_h / 2),
                            radius=glint_h / 2, fill=GLINT)
    pen = max(px, side * 0.045)
    for dy, amp, phase, colour in ((0.32, 0.018, 0.6, WAVE), (0.68, 0.026, 2.2, WAVE_NEAR)):
        y = hz + sea_h * dy
        d.line(wave_points(margin - pen, big - margin + pen, y, side * amp, phase), fill=colour,
               width=int(round(pen)), joint="curve")

    # A dark rim just inside the badge's edge sets it off on light backgrounds.
    radius = side * 0.22
    rim_w = max(px, side * 0.022)
    rim = Image.new("L", (big, big), 0)
    ImageDraw.Draw(rim).rounded_rectangle(box, radius=radius, outline=200, width=int(round(rim_w)))
    art = Image.composite(Image.new("RGB", art.size, RIM), art, rim)

    shape = Image.new("L", (big, big), 0)
    ImageDraw.Draw(shape).rounded_rectangle(box, radius=radius, fill=255)
    # Outside the badge the colour is the rim's, so the soft edge pixels
    # take the rim colour instead of the sky's.
    art = Image.composite(art, Image.new("RGB", art.size, RIM), shape)
    colour = art.resize((size, size), Image.LANCZOS)
    alpha = shape.resize((size, size), Image.BOX)
    picture = colour.convert("RGBA")
    picture.putalpha(alpha)
    return picture


def palette_image(picture, bit_count):
    """Quantises an emblem for a palette icon. Index 0 is black and marks the
    transparent pixels (masked pixels must draw as black); the opaque pixels
    share the other entries. Returns the 'P' image and the transparency test."""
    alpha = picture.getchannel("A")
    colours = (1 << bit_count) - 1
    rgb = picture.convert("RGB")
    # The emblem's flat colours keep entries of their own, so that the waves
    # and glints survive a 16-colour palette; the gradients share the rest.
    fixed = [SUN, SUN_CORE, GLINT, WAVE, WAVE_NEAR, RIM, SKY[-1][1], SKY[-2][1]]
    spare = colours - len(fixed)
    gradients = rgb.quantize(colors=spare, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    used = [v for colour in fixed for v in colour] + gradients.getpalette()[:spare * 3]
    used += [0] * (colours * 3 - len(used))
    target = Image.new("P", (1, 1))
    # Entries past the used ones repeat the first, and fold back onto it.
    target.putpalette(used + used[:3] * (256 - colours))
    quantised = rgb.quantize(palette=target, dither=Image.Dither.NONE)
    palette = [0, 0, 0] + used
    indices = [(i if i < colours else 0) + 1 for i in quantised.getdata()]
    a = list(alpha.getdata())
    width = picture.size[0]
    indices = [0 if a[n] < 128 else idx for n, idx in enumerate(indices)]
    out = Image.new("P", picture.size)
    out.putpalette(palette)
    out.putdata(indices)
    return out, lambda x, y: a[y * width + x] < 128


def installer_icon():
    images = []
    for size in INSTALLER_SIZES:
        images.append((size, 0, 32, pngwrite.dib_rgba(emblem(size))))
    return pngwrite.ico_file(images)


def launcher_icon():
    images = []
    for size, bits in LAUNCHER_IMAGES:
        picture = emblem(size)
        if bits == 0:
            images.append((size, 0, 32, pngwrite.png_file(picture, pngwrite.COLOUR_TYPE_RGBA)))
        else:
            indexed, transparent = palette_image(picture, bits)
            images.append((size, 16 if bits == 4 else 0, bits, pngwrite.dib_palette(indexed, transparent, bits)))
    return pngwrite.ico_file(images)


def main(argv):
    if len(argv) != 3 or argv[1] not in ("installer", "launcher"):
        sys.stderr.write("usage: make_icons.py installer|launcher OUT.ico\n")
        return 2
    data = installer_icon() if argv[1] == "installer" else launcher_icon()
    with open(argv[2], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
