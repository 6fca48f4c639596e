"""Checks the digest stamper on small fixtures and on the built installer.

Run from the repository root: /usr/bin/python3 -m unittest tests/tools/test_stamp_digest.py
(BRIMWATER_INSTALLER, when set, names the built installer to re-stamp.)
"""

import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import pefile

ROOT = Path(__file__).resolve().parents[2]
STAMPER = ROOT / "tools" / "stamp_digest.py"
# Taken from the C++ side, so that the two cannot drift apart unnoticed.
SOURCE = (ROOT / "installer" / "integrity.cpp").read_text()

# Where the fixtures' headers put the fields the digest leaves out.
NT_AT = 0x80
CHECKSUM_AT = NT_AT + 24 + 64
SECURITY_AT = NT_AT + 24 + 128
HEADERS_SIZE = NT_AT + 4 + 20 + 224


def marker_from_source():
    start = SOURCE.index("kStamp = {") + len("kStamp = {")
    inner = SOURCE[SOURCE.index("{", start) + 1:SOURCE.index("}", start)]
    return bytes(int(v, 16) for v in inner.replace("\n", " ").split(",") if v.strip())


MARKER = marker_from_source()


def pe_headers(checksum=0):
    """DOS and PE32 headers with 16 data directories and no sections."""
    dos = bytearray(NT_AT)
    dos[:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, NT_AT)
    file_header = struct.pack("<HHIIIHH", 0x14C, 0, 0, 0, 0, 224, 0x0102)
    optional = bytearray(224)
    struct.pack_into("<H", optional, 0, 0x10B)
    struct.pack_into("<I", optional, 64, checksum)
    struct.pack_into("<I", optional, 92, 16)
    return bytes(dos) + b"PE\0\0" + file_header + bytes(optional)


def with_certificate_table(image, table):
    """The image with table appended and the security entry pointing to it."""
    entry = struct.pack("<II", len(image), len(table))
    return image[:SECURITY_AT] + entry + image[SECURITY_AT + 8:] + table


def certificate(length, revision=0x0200, kind=2):
    return struct.pack("<IHH", length, revision, kind) + os.urandom(length - 8)


def expected_digest(image, digest_at, covered_end):
    """What the digest covers, spelled out: all but the CheckSum field, the
    security entry and the certificate table, the digest itself as zeros."""
    zeroed = image[:digest_at] + bytes(32) + image[digest_at + 32:]
    covered = (zeroed[:CHECKSUM_AT] + zeroed[CHECKSUM_AT + 4:SECURITY_AT]
               + zeroed[SECURITY_AT + 8:covered_end])
    return hashlib.sha256(covered).digest()


class StampDigest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def stamp(self, data):
        path = os.path.join(self.folder, "x.exe")
        with open(path, "wb") as f:
            f.write(data)
        run = subprocess.run([sys.executable, str(STAMPER), path], capture_output=True)
        with open(path, "rb") as f:
            return run.returncode, f.read()

    def test_marker_is_sixteen_bytes(self):
        self.assertEqual(len(MARKER), 16)

    def test_digest_leaves_out_what_signing_changes(self):
        head, tail = os.urandom(5000), os.urandom(3000)
        unstamped = pe_headers(checksum=0x1234) + head + MARKER + bytes(32) + tail
        self.assertEqual(len(unstamped) % 8, 0)
        code, stamped = self.stamp(unstamped)
        self.assertEqual(code, 0)
        at = HEADERS_SIZE + len(head) + 16
        self.assertEqual(stamped[at + 32:], tail)
        self.assertEqual(stamped[:CHECKSUM_AT], unstamped[:CHECKSUM_AT])
        self.assertEqual(stamped[CHECKSUM_AT + 4:at], unstamped[CHECKSUM_AT + 4:at])
        self.assertEqual(stamped[at:at + 32], expected_digest(unstamped, at, len(unstamped)))
        # The CheckSum field, which the digest leaves out, is the PE checksum.
        checksum = struct.unpack_from("<I", stamped, CHECKSUM_AT)[0]
        self.assertEqual(checksum, pefile.PE(data=stamped).generate_checksum())

        # Stamping again, over a stale digest, or with the CheckSum field or a
        # certificate table changed, gives the same digest.
        self.assertEqual(self.stamp(stamped), (0, stamped))
        stale = stamped[:at] + os.urandom(32) + stamped[at + 32:]
        self.assertEqual(self.stamp(stale), (0, stamped))
        for table in (certificate(1432), certificate(20) + bytes(4) + certificate(16)):
            with self.subTest(table=len(table)):
                signed = with_certificate_table(stamped, table)
                code, restamped = self.stamp(signed)
                self.assertEqual(code, 0)
                self.assertEqual(restamped[at:at + 32], stamped[at:at + 32])
                self.assertEqual(restamped[SECURITY_AT + 8:], signed[SECURITY_AT + 8:])

    def test_pads_to_a_multiple_of_eight_as_a_signing_tool_would(self):
        image = pe_headers() + MARKER + bytes(32) + b"odd"
        code, stamped = self.stamp(image)
        self.assertEqual(code, 0)
        self.assertEqual(len(stamped), len(image) + 5)
        self.assertEqual(stamped[len(image):], bytes(5))
        at = HEADERS_SIZE + 16
        self.assertEqual(stamped[at:at + 32], expected_digest(stamped, at, len(stamped)))

    def test_refuses_what_it_cannot_stamp_and_leaves_it_untouched(self):
        body = MARKER + bytes(32) + os.urandom(104)
        image = pe_headers() + body
        pe32_plus = bytearray(image)
        struct.pack_into("<H", pe32_plus, NT_AT + 24, 0x20B)
        cases = {
            "no marker": pe_headers() + os.urandom(4000),
            "two markers": image + MARKER + bytes(32),
            "no room for the digest": pe_headers() + os.urandom(104) + MARKER + bytes(24),
            "not a PE image": b"XY" + image[2:],
            "cut inside the headers": image[:HEADERS_SIZE - 8],
            "not a 32-bit image": bytes(pe32_plus),
            "table of another revision": with_certificate_table(image, certificate(16, 0x0100)),
            "table of another kind": with_certificate_table(image, certificate(16, kind=1)),
            "table length past its end": with_certificate_table(image, certificate(16)[:12]),
            "table shorter than its entries": with_certificate_table(image, certificate(16))[:-8],
            "bytes after the table": with_certificate_table(image, certificate(16)) + bytes(8),
        }
        for what, data in cases.items():
            with self.subTest(what):
                code, after = self.stamp(data)
                self.assertNotEqual(code, 0)
                self.assertEqual(after, data, "left untouched")

    @unittest.skipUnless(os.environ.get("BRIMWATER_INSTALLER"), "no built installer named")
    def test_the_built_installer_is_stamped_once_and_for_all(self):
        with open(os.environ["BRIMWATER_INSTALLER"], "rb") as f:
            built = f.read()
        self.assertEqual(built.count(MARKER), 1)
        self.assertEqual(self.stamp(built), (0, built))
        pe = pefile.PE(data=built, fast_load=True)
        self.assertEqual(pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum())


if __name__ == "__main__":
    unittest.main()
