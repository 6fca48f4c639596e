"""Checks the digest stamper on small fixtures and on the built installer.

Run from the repository root: /usr/bin/python3 -m unittest tests/tools/test_stamp_digest.py
(BRIMWATER_INSTALLER, when set, names the built installer to re-stamp.)
"""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
STAMPER = ROOT / "tools" / "stamp_digest.py"
# Taken from the C++ side, so that the two cannot drift apart unnoticed.
SOURCE = (ROOT / "installer" / "integrity.cpp").read_text()


def marker_from_source():
    start = SOURCE.index("kStamp = {") + len("kStamp = {")
    inner = SOURCE[SOURCE.index("{", start) + 1:SOURCE.index("}", start)]
    return bytes(int(v, 16) for v in inner.replace("\n", " ").split(",") if v.strip())


MARKER = marker_from_source()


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

    def test_digest_covers_the_file_with_its_own_bytes_zeroed(self):
        head, tail = os.urandom(5000), os.urandom(3000)
        code, stamped = self.stamp(head + MARKER + bytes(32) + tail)
        self.assertEqual(code, 0)
        at = len(head) + 16
        self.assertEqual(stamped[:at], head + MARKER)
        self.assertEqual(stamped[at + 32:], tail)
        self.assertEqual(stamped[at:at + 32],
                         hashlib.sha256(head + MARKER + bytes(32) + tail).digest())
        # Stamping again, and stamping over a stale digest, give the same bytes.
        self.assertEqual(self.stamp(stamped), (0, stamped))
        stale = stamped[:at] + os.urandom(32) + stamped[at + 32:]
        self.assertEqual(self.stamp(stale), (0, stamped))

    def test_refuses_without_exactly_one_marker(self):
        cases = {
            "no marker": os.urandom(4000),
            "two markers": MARKER + bytes(32) + os.urandom(100) + MARKER + bytes(32),
            "no room for the digest": os.urandom(100) + MARKER + bytes(31),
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


if __name__ == "__main__":
    unittest.main()
