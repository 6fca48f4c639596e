"""PNG and ICO byte writers shared by make_art.py and make_icons.py.

PIL draws the pictures, but the files are assembled here chunk by chunk so
that the chunk order and the IDAT split come out exactly as the build needs
them, and so that the bytes never depend on PIL's encoder settings.
"""

import struct
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

COLOUR_TYPE_RGB = 2
COLOUR_TYPE_RGBA = 6
_CHANNELS = {COLOUR_TYPE_RGB: 3, COLOUR_TYPE_RGBA: 4}


def chunk(kind, data):
    """One PNG chunk: length, type, data, CRC over type and data."""
    crc = zlib.crc32(kind + data) & 0xFFFFFFFF
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def ihdr_chunk(width, height, colour_type):
    # Bit depth 8, compression 0, filter method 0, no interlace.
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))


def phys_chunk(pixels_per_metre):
    return chunk(b"pHYs", struct.pack(">IIB", pixels_per_metre, pixels_per_metre, 1))


def time_chunk(year, month, day, hour, minute, second):
    return chunk(b"tIME", struct.pack(">HBBBBB", year, month, day, hour, minute, second))


def _paeth(a, b, c):
    p = a + b - c
    pa = abs(p - a)
    pb = abs(p - b)
    pc = abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    if pb <= pc:
        return b
    return c


def _filter_rows(raw, stride, height, bpp):
    """Filters every scanline with the filter that gives the smallest sum of
    absolute differences, the usual heuristic; ties go to the lower type so
    the choice is reproducible."""
    out = bytearray()
    prev = bytes(stride)
    for y in range(height):
        row = raw[y * stride:(y + 1) * stride]
        left = bytes(bpp) + row[:-bpp]
        upleft = bytes(bpp) + prev[:-bpp]
        candidates = (
            row,
            bytes((x - a) & 0xFF for x, a in zip(row, left)),
            bytes((x - b) & 0xFF for x, b in zip(row, prev)),
            bytes((x - ((a + b) >> 1)) & 0xFF for x, a, b in zip(row, left, prev)),
            bytes((x - _paeth(a, b, c)) & 0xFF for x, a, b, c in zip(row, left, prev, upleft)),
        )
        best = min(range(5), key=lambda t: (sum(v if v < 128 else 256 - v for v in candidates[t]), t))
        out.append(best)
        out += candidates[best]
        prev = row
    return bytes(out)


def png_image_data(image, colour_type):
    """The zlib stream of the picture's filtered scanlines."""
    mode = "RGB" if colour_type == COLOUR_TYPE_RGB else "RGBA"
    if image.mode != mode:
        image = image.convert(mode)
    bpp = _CHANNELS[colour_type]
    width, height = image.size
    filtered = _filter_rows(image.tobytes(), width * bpp, height, bpp)
    return zlib.compress(filtered, 9)


def png_file(image, colour_type, ancillary=(), idat_sizes=(), stream=None):
    """A complete PNG: signature, IHDR, the ancillary chunks as given, the
    image data split into IDAT chunks of the given sizes (the rest goes into
    one last IDAT), then IEND. stream is the image data when the caller has
    already compressed it."""
    if stream is None:
        stream = png_image_data(image, colour_type)
    if sum(idat_sizes) >= len(stream):
        raise ValueError("image data of %d bytes cannot fill IDAT chunks of %s bytes" % (len(stream), list(idat_sizes)))
    width, height = image.size
    parts = [PNG_SIGNATURE, ihdr_chunk(width, height, colour_type)]
    parts.extend(ancillary)
    pos = 0
    for size in idat_sizes:
        parts.append(chunk(b"IDAT", stream[pos:pos + size]))
        pos += size
    parts.append(chunk(b"IDAT", stream[pos:]))
    parts.append(chunk(b"IEND", b""))
    return b"".join(parts)


# ---- ICO ----

def _mask_rows(width, height, transparent):
    """The 1-bit AND mask, bottom-up, rows padded to 32 bits; transparent(x, y)
    says which pixels let the background through."""
    row_bytes = ((width + 31) // 32) * 4
    out = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray(row_bytes)
        for x in range(width):
            if transparent(x, y):
                row[x >> 3] |= 0x80 >> (x & 7)
        out += row
    return bytes(out)


def _bitmap_header(width, height, bit_count, data_size):
    # Height counts the colour rows and the mask rows together.
    return struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, bit_count, 0, data_size, 0, 0, 0, 0)


def dib_rgba(image):
    """A 32-bit icon image: header, BGRA rows bottom-up, AND mask that is set
    exactly where alpha is 0. Fully transparent pixels are stored as zeros."""
    width, height = image.size
    px = image.convert("RGBA").load()
    colour = bytearray()
    for y in range(height - 1, -1, -1):
        for x in range(width):
            r, g, b, a = px[x, y]
            colour += bytes((b, g, r, a)) if a else bytes(4)
    mask = _mask_rows(width, height, lambda x, y: px[x, y][3] == 0)
    return _bitmap_header(width, height, 32, len(colour) + len(mask)) + bytes(colour) + mask


def dib_palette(indexed, transparent, bit_count):
    """A palette icon image from a 'P' picture whose palette has 2**bit_count
    entries. transparent(x, y) marks the masked pixels; their index must name
    black so that the colour pass leaves the screen alone."""
    width, height = indexed.size
    entries = 1 << bit_count
    palette = indexed.getpalette()[:entries * 3]
    palette += [0] * (entries * 3 - len(palette))
    quads = b"".join(bytes((palette[i * 3 + 2], palette[i * 3 + 1], palette[i * 3], 0)) for i in range(entries))
    px = indexed.load()
    row_bytes = ((width * bit_count + 31) // 32) * 4
    colour = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray(row_bytes)
        for x in range(width):
            index = px[x, y]
            if bit_count == 8:
                row[x] = index
            else:
                row[x >> 1] |= index << (4 if x % 2 == 0 else 0)
        colour += row
    mask = _mask_rows(width, height, transparent)
    return _bitmap_header(width, height, bit_count, len(colour) + len(mask)) + quads + bytes(colour) + mask


def ico_file(images):
    """An .ico file from (size, colour_count, bit_count, data) tuples, kept
    in the given order with the image data back to back after the directory."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = bytearray()
    for size, colour_count, bit_count, data in images:
        side = 0 if size == 256 else size
        directory += struct.pack("<BBBBHHII", side, side, colour_count, 0, 1, bit_count, len(data), offset)
        offset += len(data)
    return header + bytes(directory) + b"".join(data for _, _, _, data in images)
