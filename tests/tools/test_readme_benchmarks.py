"""The README's benchmark tables are the ones the benchmark scripts wrote:
each stands between its marker lines, and the commit its heading names is
one this checkout holds and descends from, so no table speaks for code that
is not there.

Run from the repository root: /usr/bin/python3 -m unittest tests/tools/test_readme_benchmarks.py
"""

import re
import subprocess
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
# Each table's marker name and the script that writes it.
TABLES = {
    "bench-all": "bench/run_all.sh",
    "scene-bench": "bench/run_scene_bench.sh",
    "delete-bench": "bench/run_delete_bench.sh",
    "two-monitor-scene-bench": "bench/run_two_monitor_scene_bench.sh",
    "saver-timeline": "bench/run_saver_timeline.sh",
    "saver-timeline-directx": "bench/run_saver_timeline.sh",
}
STAMP = re.compile(r", (\d{4}-\d\d-\d\d \d\d:\d\d UTC), commit ([0-9a-f]{7,40}), ")


def git(*args):
    return subprocess.run(["git", "-C", str(ROOT), *args], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True)


def table(lines, name):
    """The lines between the table's markers, or None when they are missing."""
    begin, end = "<!-- %s: begin -->" % name, "<!-- %s: end -->" % name
    if lines.count(begin) != 1 or lines.count(end) != 1 or lines.index(begin) > lines.index(end):
        return None
    return lines[lines.index(begin) + 1:lines.index(end)]


class ReadmeBenchmarks(unittest.TestCase):
    def setUp(self):
        self.lines = (ROOT / "README.md").read_text(encoding="utf-8").splitlines()

    def test_each_table_stands_between_its_markers_with_its_run(self):
        for name, script in TABLES.items():
            with self.subTest(table=name):
                body = table(self.lines, name)
                self.assertIsNotNone(body, "README.md lacks the markers of %s, once each, in order" % name)
                self.assertIn('readme_table "$here" %s ' % name, (ROOT / script).read_text(),
                              "%s does not write %s" % (script, name))
                stamps = [STAMP.search(line) for line in body]
                stamps = [s for s in stamps if s]
                self.assertEqual(len(stamps), 1, "%s: not one heading with a date and a commit" % name)
                self.assertTrue(any(line.startswith("|") for line in body), "%s: no table" % name)

    def test_each_tables_commit_is_an_ancestor_of_head(self):
        if git("rev-parse", "--verify", "-q", "HEAD").returncode != 0:
            self.skipTest("not a git checkout")
        for name in TABLES:
            with self.subTest(table=name):
                body = table(self.lines, name) or []
                stamp = next((s for s in map(STAMP.search, body) if s), None)
                self.assertIsNotNone(stamp, "%s: no commit named" % name)
                commit = stamp.group(2)
                if (git("cat-file", "-e", commit + "^{commit}").returncode != 0
                        and git("rev-parse", "--is-shallow-repository").stdout.strip() == "true"):
                    self.skipTest("a shallow clone, without the commit of %s" % name)
                self.assertEqual(git("cat-file", "-e", commit + "^{commit}").returncode, 0,
                                 "%s: commit %s is not in this checkout" % (name, commit))
                self.assertEqual(git("merge-base", "--is-ancestor", commit, "HEAD").returncode, 0,
                                 "%s: commit %s is not an ancestor of HEAD" % (name, commit))


if __name__ == "__main__":
    unittest.main()
