"""The README's Layout section names every folder of the tree, every script and
every build-time tool, so that a newcomer finds each program there.

Run from the repository root: /usr/bin/python3 -m unittest tests/tools/test_readme_layout.py
"""

import re
import subprocess
import unittest
from pathlib import Path, PurePosixPath

ROOT = Path(__file__).resolve().parents[2]


def layout_names():
    text = (ROOT / "README.md").read_text(encoding="utf-8")
    section = text.split("\n## Layout\n", 1)[1].split("\n## ", 1)[0]
    return set(re.findall(r"`([^`]+)`", section))


def tracked():
    """The tracked files, or None outside a git checkout (a source tarball)."""
    listing = subprocess.run(["git", "-C", str(ROOT), "ls-files"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True)
    if listing.returncode != 0:
        return None
    return [PurePosixPath(p) for p in listing.stdout.splitlines()]


def expected_names(paths):
    names = set()
    for path in paths:
        parts = path.parts
        # Folders two levels down; deeper ones (the kit's own tree) belong to their parent.
        for depth in (1, 2):
            if len(parts) > depth and not parts[0].startswith("."):
                names.add("/".join(parts[:depth]) + "/")
        if len(parts) == 2 and (
                parts[0] == "scripts" and path.suffix == ".sh"
                or parts[0] == "tools" and path.suffix in (".py", ".cpp")
                or parts[0] == "bench" and path.name.startswith("run_")):
            names.add(path.name)
    return names


class ReadmeLayout(unittest.TestCase):
    def test_every_folder_script_and_tool_is_named(self):
        named = layout_names()
        self.assertTrue(named, "README.md has no Layout section")
        paths = tracked()
        if paths is None:
            self.skipTest("not a git checkout")
        wanted = expected_names(paths)
        # A folder counts when it or a folder inside it is named; a file when
        # it is named alone or at the end of a path.
        def found(name):
            if name.endswith("/"):
                return any(n.startswith(name) for n in named)
            return name in named or any(n.endswith("/" + name) for n in named)
        missing = sorted(w for w in wanted if not found(w))
        self.assertFalse(missing, "not in README.md's Layout section: %s" % missing)


if __name__ == "__main__":
    unittest.main()
