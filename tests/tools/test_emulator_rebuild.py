"""The emulator's three files are built again when their recipe or one of our
patches to the sources changes: in the build's own graph, each placed file
depends on cmake/emulator.cmake, its helpers and every patch in
cmake/emulator-patches/ (its first step, the fresh copy of the sources,
does; the steps after it follow). Without this, an edited recipe re-ran
configure and left the old DOSBox.exe.

Run from the repository root with BRIMWATER_BUILD set to a build folder made
with Ninja: /usr/bin/python3 -m unittest tests/tools/test_emulator_rebuild.py
"""

import os
import subprocess
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
RECIPE = [ROOT / "cmake" / name for name in
          ("emulator.cmake", "emulator_relative_libs.cmake", "with_source_date_epoch.sh")]
PATCHES = sorted((ROOT / "cmake" / "emulator-patches").glob("*.patch"))
# Each placed file, and the part whose patches it is built from.
PLACED = {"emulator/DOSBox.exe": "dosbox", "emulator/SDL.dll": "sdl", "emulator/SDL_net.dll": "sdl_net"}


class EmulatorRebuild(unittest.TestCase):
    def setUp(self):
        self.build = Path(os.environ.get("BRIMWATER_BUILD", ROOT / "build"))
        if not (self.build / "build.ninja").is_file():
            self.skipTest("no Ninja build folder at %s" % self.build)

    def inputs(self, output):
        listing = subprocess.run(["ninja", "-C", str(self.build), "-t", "inputs", output],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(listing.returncode, 0, listing.stderr)
        return {os.path.realpath(self.build / line) for line in listing.stdout.splitlines()}

    def test_each_placed_file_depends_on_the_recipe_and_its_patches(self):
        self.assertTrue(PATCHES, "no patches in cmake/emulator-patches/")
        for output, part in PLACED.items():
            with self.subTest(output=output):
                found = self.inputs(output)
                wanted = RECIPE + [p for p in PATCHES if p.name.startswith(part + "-")]
                missing = [str(p.relative_to(ROOT)) for p in wanted if os.path.realpath(p) not in found]
                self.assertFalse(missing, "%s is not built again when these change: %s" % (output, missing))

    def test_every_patch_belongs_to_a_part(self):
        for patch in PATCHES:
            with self.subTest(patch=patch.name):
                self.assertTrue(any(patch.name.startswith(part + "-") for part in PLACED.values()),
                                "named for none of %s, so no build applies it" % sorted(PLACED.values()))


if __name__ == "__main__":
    unittest.main()
