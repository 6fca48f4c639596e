#!/usr/bin/python3
"""Stamps the installer's digest and its PE checksum into the linked executable.

    stamp_digest.py EXE

The executable carries a 16-byte marker followed by 32 bytes for the digest
(installer/integrity.cpp). The digest is the SHA-256 of the file with those 32
bytes taken as zero, leaving out what Authenticode signing rewrites: the
optional header's CheckSum field, the security data-directory entry and the
certificate table at the end of the file. So a signed copy passes the
installer's check at start-up as the unsigned one does. The CheckSum field
then gets the file's PE checksum.

Signing tools pad the file with zeros to a multiple of 8 bytes before they
append their table, and that padding is covered; so the stamper pads first.
Stamping a stamped (or signed) file again gives the same bytes. The digest
guards against damaged downloads and is no signature.
"""

import array
import hashlib
import os
import struct
import sys

MARKER = bytes((0x3B, 0xFC, 0x8E, 0x46, 0xDA, 0xCB, 0x97, 0x12,
                0x30, 0x9E, 0x6B, 0x57, 0xE5, 0xDE, 0x65, 0xB2))
DIGEST_SIZE = 32

# winnt.h: IMAGE_NT_HEADERS32, its optional header and data directories.
PE32_MAGIC = 0x10B
NT_HEADERS_SIZE = 4 + 20 + 224
CHECKSUM_OFFSET = 64            # in the optional header
DIRECTORY_COUNT_OFFSET = 92
DIRECTORIES_OFFSET = 96
SECURITY_DIRECTORY = 4
DIRECTORY_ENTRY_SIZE = 8
# wintrust.h: WIN_CERTIFICATE, as Authenticode writes it.
CERTIFICATE_HEADER_SIZE = 8
CERT_REVISION_2_0 = 0x0200
CERT_TYPE_PKCS_SIGNED_DATA = 0x0002


class NotStampable(Exception):
    pass


def certificate_table_fills_end(image, at, size):
    """True when [at, at + size) is the end of the image and a row of
    WIN_CERTIFICATE entries, each at an 8-byte boundary, that fills it."""
    if size == 0 or at % 8 or at + size != len(image):
        return False
    entry = at
    while entry < len(image):
        if len(image) - entry < CERTIFICATE_HEADER_SIZE:
            return False
        length, revision, kind = struct.unpack_from("<IHH", image, entry)
        if (length < CERTIFICATE_HEADER_SIZE or revision != CERT_REVISION_2_0
                or kind != CERT_TYPE_PKCS_SIGNED_DATA):
            return False
        entry += (length + 7) & ~7
    return entry == len(image)


def digest_layout(image):
    """(CheckSum offset, security entry offset, end of the covered part) of a
    32-bit PE image; raises NotStampable for anything else."""
    if len(image) < 64 or image[:2] != b"MZ":
        raise NotStampable("no DOS header")
    nt = struct.unpack_from("<I", image, 0x3C)[0]
    if len(image) < nt + NT_HEADERS_SIZE or image[nt:nt + 4] != b"PE\0\0":
        raise NotStampable("no PE headers")
    optional = nt + 24
    optional_size = struct.unpack_from("<H", image, nt + 20)[0]
    magic = struct.unpack_from("<H", image, optional)[0]
    directories = struct.unpack_from("<I", image, optional + DIRECTORY_COUNT_OFFSET)[0]
    through_security = DIRECTORIES_OFFSET + (SECURITY_DIRECTORY + 1) * DIRECTORY_ENTRY_SIZE
    if magic != PE32_MAGIC or optional_size < through_security or directories <= SECURITY_DIRECTORY:
        raise NotStampable("not a 32-bit PE image with a security directory entry")
    checksum_at = optional + CHECKSUM_OFFSET
    security_at = optional + DIRECTORIES_OFFSET + SECURITY_DIRECTORY * DIRECTORY_ENTRY_SIZE
    # The security entry holds a file offset, not an address.
    table_at, table_size = struct.unpack_from("<II", image, security_at)
    if (table_at, table_size) == (0, 0):
        return checksum_at, security_at, len(image)
    if (table_at < security_at + DIRECTORY_ENTRY_SIZE
            or not certificate_table_fills_end(image, table_at, table_size)):
        raise NotStampable("trailing bytes that are no certificate table")
    return checksum_at, security_at, table_at


def digest_offset(image, covered_end):
    """Offset of the digest bytes; raises NotStampable unless the marker occurs
    exactly once with room for the digest after it, inside the covered part."""
    count = image.count(MARKER)
    at = image.find(MARKER)
    if at < 0 or image.find(MARKER, at + 1) >= 0:
        raise NotStampable("the digest marker occurs %d times, expected once" % count)
    at += len(MARKER)
    if at + DIGEST_SIZE > covered_end:
        raise NotStampable("no room for the digest after the marker")
    return at


def covered_digest(image, layout, digest_at):
    checksum_at, security_at, covered_end = layout
    zeroed = image[:digest_at] + bytes(DIGEST_SIZE) + image[digest_at + DIGEST_SIZE:]
    sha = hashlib.sha256()
    sha.update(zeroed[:checksum_at])
    sha.update(zeroed[checksum_at + 4:security_at])
    sha.update(zeroed[security_at + DIRECTORY_ENTRY_SIZE:covered_end])
    return sha.digest()


def pe_checksum(image, checksum_at):
    """The PE checksum: the file as 16-bit words with the CheckSum field taken
    as zero, added with end-around carry, plus the file's length."""
    data = image[:checksum_at] + bytes(4) + image[checksum_at + 4:]
    if len(data) % 2:
        data += b"\0"
    words = array.array("H", data)
    if sys.byteorder == "big":
        words.byteswap()
    total = sum(words)
    while total > 0xFFFF:
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(image)) & 0xFFFFFFFF


def stamped(image):
    """The image padded to a multiple of 8 bytes, with its digest and CheckSum
    filled in; raises NotStampable when it cannot be stamped."""
    image = bytes(image) + bytes(-len(image) % 8)
    layout = digest_layout(image)
    at = digest_offset(image, layout[2])
    image = image[:at] + covered_digest(image, layout, at) + image[at + DIGEST_SIZE:]
    checksum_at = layout[0]
    checksum = struct.pack("<I", pe_checksum(image, checksum_at))
    return image[:checksum_at] + checksum + image[checksum_at + 4:]


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: stamp_digest.py EXE\n")
        return 2
    with open(argv[1], "rb") as f:
        image = f.read()
    try:
        result = stamped(image)
    except NotStampable as problem:
        sys.stderr.write("stamp_digest.py: %s: %s\n" % (argv[1], problem))
        return 1
    if result != image:
        # Written beside the file and moved over it, so a failed write never
        # leaves a half-stamped executable.
        partial = argv[1] + ".stamping"
        with open(partial, "wb") as f:
            f.write(result)
        os.chmod(partial, os.stat(argv[1]).st_mode)
        os.replace(partial, argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
