"""Checks the configure-time check of BRIMWATER_MAKER_PAGE by running it as
CMake does, on values that would break the sources and on odd but plain ones.
Run from the repository root: python3 -m unittest tests/tools/test_maker_page.py
"""

import os
import subprocess
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
CHECK = ROOT / "cmake" / "maker_page.cmake"
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")


def check(page):
    return subprocess.run([CMAKE, "-DBRIMWATER_MAKER_PAGE=" + page, "-P", str(CHECK)],
                          capture_output=True, text=True)


class MakerPage(unittest.TestCase):
    def test_plain_addresses_pass(self):
        for page in ("https://lumenreach.example.org/brimwater",
                     "https://example.org/a;b?x=1&y=%22q%22#top",
                     "http://example.org/it's/$HOME/{x}", ""):
            with self.subTest(page):
                result = check(page)
                self.assertEqual(result.returncode, 0, result.stderr)

    def test_literal_breakers_are_refused_by_name(self):
        for page, named in (('https://example.org/"q"', "quotation mark"),
                            ('https://example.org/a\\b', "backslash"),
                            ('https://example.org/a\\', "backslash"),
                            ("https://example.org/a\nb", "outside printable ASCII"),
                            ("https://example.org/a\tb", "outside printable ASCII"),
                            ("https://example.org/caf\u00e9", "outside printable ASCII")):
            with self.subTest(page):
                result = check(page)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("BRIMWATER_MAKER_PAGE", result.stderr)
                self.assertIn(named, " ".join(result.stderr.split()))


if __name__ == "__main__":
    unittest.main()
