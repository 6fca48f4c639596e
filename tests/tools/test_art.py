"""Checks the generated pictures and icons at the byte level.

The files are parsed here from scratch (struct and zlib only) rather than
through the generators' own helpers, so a fault in those helpers cannot hide
itself. Set ART_DIR to a folder holding background.png, title.png,
preview.png, installer.ico and launcher.ico to check a build's outputs;
without it the tools are run into a temporary folder first.
"""

import os
import struct
import subprocess
import tempfile
import unittest
import zlib

from PIL import Image

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PYTHON = "/usr/bin/python3"
SIGNATURE = b"\x89PNG\r\n\x1a\n"

# Output file -> (tool, kind).
OUTPUTS = {
    "background.png": ("make_art.py", "background"),
    "title.png": ("make_art.py", "title"),
    "preview.png": ("make_art.py", "preview"),
    "installer.ico": ("make_icons.py", "installer"),
    "launcher.ico": ("make_icons.py", "launcher"),
}

# File, width, height, colour type, chunk order (None: IHDR, IDAT..., IEND).
PNG_CASES = [
    ("background.png", 640, 360, 2, [b"IHDR", b"pHYs", b"tIME", b"IDAT", b"IDAT", b"IEND"]),
    ("title.png", 202, 202, 6, None),
    ("preview.png", 400, 300, 6, None),
]

# Installer icon: (side, byte size), in directory order.
INSTALLER_IMAGES = [(256, 270376), (64, 16936), (48, 9640), (40, 6760), (32, 4264), (24, 2440), (22, 2064),
                    (16, 1128)]

# Launcher icon: (side, bits per pixel, colour count byte); 32 bits is the PNG.
LAUNCHER_IMAGES = [(16, 8, 0), (22, 8, 0), (24, 8, 0), (32, 4, 16), (48, 4, 16), (40, 4, 16), (64, 4, 16),
                   (256, 32, 0)]

art_dir = None
_temp = None


def generate(folder):
    for name, (tool, kind) in OUTPUTS.items():
        subprocess.run([PYTHON, os.path.join(REPO, "tools", tool), kind, os.path.join(folder, name)], check=True)


def setUpModule():
    global art_dir, _temp
    art_dir = os.environ.get("ART_DIR")
    if not art_dir:
        _temp = tempfile.TemporaryDirectory()
        art_dir = _temp.name
        generate(art_dir)


def tearDownModule():
    if _temp is not None:
        _temp.cleanup()


def read(name):
    with open(os.path.join(art_dir, name), "rb") as f:
        return f.read()


def png_chunks(data):
    """[(type, payload, crc_ok)] up to and including IEND, and the offset
    just past IEND."""
    if data[:8] != SIGNATURE:
        raise AssertionError("no PNG signature")
    chunks = []
    pos = 8
    while pos + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        payload = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        chunks.append((kind, payload, zlib.crc32(kind + payload) & 0xFFFFFFFF == crc))
        pos += 12 + length
        if kind == b"IEND":
            break
    return chunks, pos


def unfilter(raw, width, height, bpp):
    stride = width * bpp
    if len(raw) != height * (stride + 1):
        raise AssertionError("image data holds %d bytes, expected %d" % (len(raw), height * (stride + 1)))
    out = bytearray()
    prev = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 0:
                pred = 0
            elif kind == 1:
                pred = a
            elif kind == 2:
                pred = b
            elif kind == 3:
                pred = (a + b) >> 1
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            else:
                raise AssertionError("row %d has filter type %d" % (y, kind))
            row[i] = (row[i] + pred) & 0xFF
        out += row
        prev = row
    return bytes(out)


def decode_png(data):
    """(width, height, colour type, pixel bytes) of an 8-bit RGB or RGBA PNG."""
    chunks, _ = png_chunks(data)
    width, height, depth, colour_type, _, _, _ = struct.unpack(">IIBBBBB", chunks[0][1])
    stream = b"".join(payload for kind, payload, _ in chunks if kind == b"IDAT")
    bpp = {2: 3, 6: 4}[colour_type]
    return width, height, colour_type, unfilter(zlib.decompress(stream), width, height, bpp)


class PngTests(unittest.TestCase):
    def test_chunk_layout_and_header(self):
        for name, width, height, colour_type, order in PNG_CASES:
            with self.subTest(name):
                data = read(name)
                chunks, end = png_chunks(data)
                kinds = [kind for kind, _, _ in chunks]
                if order is None:
                    self.assertEqual(kinds[0], b"IHDR")
                    self.assertEqual(kinds[-1], b"IEND")
                    self.assertTrue(kinds[1:-1] and all(k == b"IDAT" for k in kinds[1:-1]), kinds)
                else:
                    self.assertEqual(kinds, order)
                self.assertEqual(end, len(data), "bytes after IEND")
                self.assertEqual([kind for kind, _, ok in chunks if not ok], [], "bad CRC")
                self.assertEqual(chunks[-1][1], b"", "IEND carries data")
                self.assertEqual(struct.unpack(">IIBBBBB", chunks[0][1]), (width, height, 8, colour_type, 0, 0, 0))

    def test_background_ancillary_chunks_and_idat_split(self):
        chunks = {}
        idats = []
        for kind, payload, _ in png_chunks(read("background.png"))[0]:
            chunks[kind] = payload
            if kind == b"IDAT":
                idats.append(len(payload))
        self.assertEqual(struct.unpack(">IIB", chunks[b"pHYs"]), (2835, 2835, 1))
        year, month, day, hour, minute, second = struct.unpack(">HBBBBB", chunks[b"tIME"])
        self.assertEqual((year, month, day), (2020, 9, 25))
        self.assertTrue(hour < 24 and minute < 60 and second < 61)
        self.assertEqual(idats[0], 8192)
        self.assertGreater(idats[1], 0)

    def test_pixels_decode_opaque_and_match_a_reference_decoder(self):
        for name, width, height, colour_type, _ in PNG_CASES:
            with self.subTest(name):
                data = read(name)
                w, h, ct, pixels = decode_png(data)
                if ct == 6:
                    self.assertEqual(set(pixels[3::4]), {255}, "not every pixel is opaque")
                path = os.path.join(art_dir, name)
                with Image.open(path) as reference:
                    self.assertEqual(reference.tobytes(), pixels)
                    # A flat or empty render still decodes; a picture does not look like that.
                    self.assertGreater(len(reference.getcolors(maxcolors=1 << 24)), 256)


def ico_directory(test, data, count):
    """[(width byte, height byte, colour count, planes, bit count, size, offset)]
    after checking the header and that the images lie back to back."""
    test.assertEqual(struct.unpack("<HHH", data[:6]), (0, 1, count))
    entries = []
    expected_offset = 6 + 16 * count
    for i in range(count):
        w, h, colours, reserved, planes, bits, size, offset = struct.unpack("<BBBBHHII", data[6 + 16 * i:22 + 16 * i])
        test.assertEqual(reserved, 0)
        test.assertEqual(offset, expected_offset, "image %d is not right after the previous one" % i)
        expected_offset += size
        entries.append((w, h, colours, planes, bits, size, offset))
    test.assertEqual(expected_offset, len(data), "the images do not end the file")
    return entries


def mask_bit(mask, row_bytes, side, x, y):
    """The AND-mask bit for pixel (x, y), y counted from the top."""
    return (mask[(side - 1 - y) * row_bytes + x // 8] >> (7 - x % 8)) & 1


def bitmap_header(test, image, side, bits):
    fields = struct.unpack("<IiiHHIIiiII", image[:40])
    size, width, height, planes, bit_count, compression = fields[:6]
    clr_used = fields[9]
    test.assertEqual((size, width, height, planes, bit_count, compression, clr_used), (40, side, side * 2, 1, bits, 0, 0))


def installer_images(test):
    """[(side, RGBA bytes top-down)] after checking every field and mask bit."""
    data = read("installer.ico")
    out = []
    for (side, size), entry in zip(INSTALLER_IMAGES, ico_directory(test, data, len(INSTALLER_IMAGES))):
        w, h, colours, planes, bits, entry_size, offset = entry
        test.assertEqual((w, h, colours, planes, bits, entry_size), (side % 256, side % 256, 0, 1, 32, size))
        image = data[offset:offset + entry_size]
        bitmap_header(test, image, side, 32)
        rows = image[40:40 + side * side * 4]
        mask = image[40 + side * side * 4:]
        row_bytes = (side + 31) // 32 * 4
        test.assertEqual(len(mask), row_bytes * side)
        rgba = bytearray()
        for y in range(side):
            line = rows[(side - 1 - y) * side * 4:(side - y) * side * 4]
            for x in range(side):
                b, g, r, a = line[x * 4:x * 4 + 4]
                if mask_bit(mask, row_bytes, side, x, y) != (a == 0):
                    test.fail("%d px: mask bit at (%d, %d) disagrees with alpha %d" % (side, x, y, a))
                rgba += bytes((r, g, b, a))
        out.append((side, bytes(rgba)))
    return out


class InstallerIconTests(unittest.TestCase):
    def test_images_have_rounded_transparent_corners_and_opaque_middle(self):
        for side, rgba in installer_images(self):
            with self.subTest(side=side):
                alpha = rgba[3::4]
                for x, y in ((0, 0), (side - 1, 0), (0, side - 1), (side - 1, side - 1)):
                    self.assertEqual(alpha[y * side + x], 0, "corner (%d, %d)" % (x, y))
                self.assertEqual(alpha[(side // 2) * side + side // 2], 255)
                self.assertTrue(set(alpha) - {0, 255}, "no soft edge: alpha is only 0 or 255")

    def test_every_size_shows_the_same_picture(self):
        images = installer_images(self)
        large = Image.frombytes("RGBA", (256, 256), images[0][1])
        for side, rgba in images[1:]:
            with self.subTest(side=side):
                small = Image.frombytes("RGBA", (side, side), rgba)
                shrunk = large.resize((side, side), Image.BOX)
                diffs = [abs(p - q) for p, q in zip(small.convert("RGB").tobytes(), shrunk.convert("RGB").tobytes())]
                self.assertLess(sum(diffs) / len(diffs), 24)


class LauncherIconTests(unittest.TestCase):
    def test_directory_and_images(self):
        data = read("launcher.ico")
        entries = ico_directory(self, data, len(LAUNCHER_IMAGES))
        for (side, bits, colours), entry in zip(LAUNCHER_IMAGES, entries):
            with self.subTest(side=side, bits=bits):
                w, h, colour_byte, planes, bit_count, size, offset = entry
                self.assertEqual((w, h, colour_byte, planes, bit_count), (side % 256, side % 256, colours, 1, bits))
                image = data[offset:offset + size]
                if bits == 32:
                    chunks, end = png_chunks(image)
                    self.assertEqual(end, size, "PNG does not fill its entry")
                    self.assertTrue(all(ok for _, _, ok in chunks), "bad CRC")
                    width, height, ct, pixels = decode_png(image)
                    self.assertEqual((width, height, ct), (256, 256, 6))
                    self.assertEqual(pixels[3], 0, "top-left corner is not transparent")
                    continue
                bitmap_header(self, image, side, bits)
                entries = 1 << bits
                row_bytes = (side * bits + 31) // 32 * 4
                mask_row = (side + 31) // 32 * 4
                self.assertEqual(size, 40 + entries * 4 + row_bytes * side + mask_row * side)
                palette = image[40:40 + entries * 4]
                pixels = image[40 + entries * 4:40 + entries * 4 + row_bytes * side]
                mask = image[40 + entries * 4 + row_bytes * side:]
                masked = 0
                for y in range(side):
                    row = pixels[(side - 1 - y) * row_bytes:]
                    for x in range(side):
                        index = row[x] if bits == 8 else (row[x // 2] >> (4 if x % 2 == 0 else 0)) & 15
                        if mask_bit(mask, mask_row, side, x, y):
                            masked += 1
                            # A masked pixel's colour is XORed onto the screen: it must be black.
                            self.assertEqual(palette[index * 4:index * 4 + 3], b"\0\0\0", "(%d, %d)" % (x, y))
                self.assertTrue(mask_bit(mask, mask_row, side, 0, 0), "top-left corner is not masked")
                self.assertFalse(mask_bit(mask, mask_row, side, side // 2, side // 2), "middle is masked")
                self.assertLess(masked, side * side // 4)


class GeneratorTests(unittest.TestCase):
    def test_a_second_run_gives_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as again:
            generate(again)
            for name in OUTPUTS:
                with self.subTest(name):
                    with open(os.path.join(again, name), "rb") as f:
                        self.assertTrue(f.read() == read(name), "differs from a fresh run")


if __name__ == "__main__":
    unittest.main()
