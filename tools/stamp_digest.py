#!/usr/bin/python3
"""Stamps the installer's digest into the linked executable.

    stamp_digest.py EXE

The executable carries a 16-byte marker followed by 32 bytes for the digest
(installer/integrity.cpp). The digest is the SHA-256 of the whole file with
those 32 bytes taken as zero, so stamping a stamped file again gives the same
bytes. The installer repeats the computation at start-up to notice a damaged
download; the digest is no signature.
"""

import hashlib
import os
import sys

MARKER = bytes((0x3B, 0xFC, 0x8E, 0x46, 0xDA, 0xCB, 0x97, 0x12,
                0x30, 0x9E, 0x6B, 0x57, 0xE5, 0xDE, 0x65, 0xB2))
DIGEST_SIZE = 32


def digest_offset(image):
    """Offset of the digest bytes, or None unless the marker occurs exactly once
    with room for the digest after it."""
    at = image.find(MARKER)
    if at < 0 or image.find(MARKER, at + 1) >= 0:
        return None
    at += len(MARKER)
    return at if at + DIGEST_SIZE <= len(image) else None


def stamped(image):
    """The image with its digest filled in, or None when it has no single marker."""
    at = digest_offset(image)
    if at is None:
        return None
    zeroed = image[:at] + bytes(DIGEST_SIZE) + image[at + DIGEST_SIZE:]
    return image[:at] + hashlib.sha256(zeroed).digest() + image[at + DIGEST_SIZE:]


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: stamp_digest.py EXE\n")
        return 2
    with open(argv[1], "rb") as f:
        image = f.read()
    result = stamped(image)
    if result is None:
        count = image.count(MARKER)
        sys.stderr.write("stamp_digest.py: %s: the digest marker occurs %d times, expected once\n"
                         % (argv[1], count))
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
