"""The README's package table lists exactly what scripts/install-deps.sh installs.

Run from the repository root: /usr/bin/python3 -m unittest tests/tools/test_readme_packages.py
"""

import re
import subprocess
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
TABLE_HEAD = "| Packages | What for |"


def script_packages():
    # Bash itself reads the array, comments and line breaks included.
    listing = subprocess.run(
        ["bash", "-c", 'eval "$(sed -n "/^packages=(/,/^)/p" "$1")"; printf "%s\\n" "${packages[@]}"',
         "_", str(ROOT / "scripts" / "install-deps.sh")],
        stdout=subprocess.PIPE, check=True, text=True).stdout
    return listing.split()


def readme_packages():
    lines = (ROOT / "README.md").read_text(encoding="utf-8").splitlines()
    start = lines.index(TABLE_HEAD) + 2
    names = []
    for line in lines[start:]:
        if not line.startswith("|"):
            break
        names += re.findall(r"`([^`]+)`", line.split("|")[1])
    return names


class ReadmePackages(unittest.TestCase):
    def test_the_table_names_every_package_of_the_script_once(self):
        script, readme = script_packages(), readme_packages()
        self.assertTrue(script, "no packages=( ... ) list in the script")
        self.assertEqual(sorted(set(readme)), sorted(readme), "a package listed twice")
        missing, extra = set(script) - set(readme), set(readme) - set(script)
        self.assertFalse(missing or extra,
                         "not in README.md's package table: %s; in it but not installed by "
                         "scripts/install-deps.sh: %s" % (sorted(missing), sorted(extra)))


if __name__ == "__main__":
    unittest.main()
