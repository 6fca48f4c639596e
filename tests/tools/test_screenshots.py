"""The committed screenshots are what the programs show now.

Walks the tour scripts/screenshots.sh walks, into a folder of its own, and
compares each still picture with the one in docs/screenshots/. Run from the
repository root with BRIMWATER_BUILD naming a build folder:
    /usr/bin/python3 -m unittest tests/tools/test_screenshots.py
"""

import os
import subprocess
import tempfile
import unittest
from pathlib import Path

from PIL import Image, ImageChops

ROOT = Path(__file__).resolve().parents[2]
COMMITTED = ROOT / "docs" / "screenshots"
BUILD = Path(os.environ.get("BRIMWATER_BUILD", ""))
# Pictures of moving sights differ from run to run: the saver's scene, the
# emulator's logo fading away with the profile on D: (taken by
# profile_d_e2e, not the tour), and the scene on two monitors (taken by
# two_monitors_e2e).
ANIMATED = {"emulator-profile-on-d.png", "saver-scene.png", "saver-two-monitors.png"}
# A run repeats a still picture exactly; this share of its pixels may differ
# at most (a stale picture one level off in a few percent of them fails).
MOST_DIFFERING = 0.001


def differing_pixels(made, committed):
    """Pixels that differ in any channel, or None when the sizes differ."""
    a, b = Image.open(made).convert("RGBA"), Image.open(committed).convert("RGBA")
    if a.size != b.size:
        return None
    difference = ImageChops.difference(a, b)
    return sum(1 for pixel in difference.getdata() if any(pixel))


@unittest.skipUnless(os.environ.get("BRIMWATER_BUILD"), "no build folder named")
class CommittedScreenshots(unittest.TestCase):
    def test_every_still_picture_matches_a_fresh_one(self):
        with tempfile.TemporaryDirectory() as out:
            env = dict(os.environ, WINEPREFIX=str(BUILD / "wineprefix-shots-check"))
            tour = subprocess.run(
                ["bash", str(ROOT / "tests" / "e2e" / "screenshot-tour.sh"), str(BUILD), out],
                env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                timeout=300)
            self.assertEqual(tour.returncode, 0, tour.stdout)
            made = {p.name for p in Path(out).glob("*.png")} - ANIMATED
            committed = {p.name for p in COMMITTED.glob("*.png")} - ANIMATED
            self.assertTrue(made, "the tour saved no picture")
            self.assertEqual(made, committed, "pictures made and committed differ by name")
            for name in sorted(made):
                with self.subTest(name):
                    differing = differing_pixels(Path(out, name), COMMITTED / name)
                    self.assertIsNotNone(differing, "the size changed")
                    with Image.open(COMMITTED / name) as picture:
                        allowed = int(picture.width * picture.height * MOST_DIFFERING)
                    self.assertLessEqual(
                        differing, allowed,
                        "%d pixels differ; run scripts/screenshots.sh and commit the pictures"
                        % differing)


if __name__ == "__main__":
    unittest.main()
