#!/usr/bin/python3
"""Compares the outputs of two builds of one commit, for
scripts/check-reproducible.sh.

Usage: compare_builds.py TREE_ONE TREE_TWO

Each TREE is a checkout with its build in TREE/build. Every output the
installer is made of is compared byte for byte, and so is every member of the
data archive, by name. A file that differs is listed with its first
differing offset; so is one that holds its own tree's path (a build path in an
output differs between the two folders, but the path says where it came
from). Exits 0 when all agree, 1 otherwise.
"""

import io
import os
import sys
import zipfile

# The outputs, relative to the build folder.
OUTPUTS = (
    "installer/BrimwaterInstaller.exe",
    "launcher/Brimwater.scr",
    "payloads/Quillmar.zip",
    "payloads/background.png",
    "installer/installer.ico",
    "launcher/launcher.ico",
    "launcher/title.png",
    "launcher/preview.png",
)
ARCHIVE = "payloads/Quillmar.zip"


def first_difference(a, b):
    """Offset of the first byte where a and b differ, or None when equal."""
    if a == b:
        return None
    for at in range(min(len(a), len(b))):
        if a[at] != b[at]:
            return at
    return min(len(a), len(b))


def describe(a, b):
    at = first_difference(a, b)
    if at is None:
        return None
    differing = sum(x != y for x, y in zip(a, b)) + abs(len(a) - len(b))
    return "first difference at offset %d (0x%x); %d bytes differ; sizes %d and %d" % (
        at, at, differing, len(a), len(b))


def path_forms(tree):
    """The tree's path as it may appear in an output: as bytes, as UTF-16
    (wide strings), and with Windows separators, as Wine would show it."""
    path = os.path.abspath(tree)
    forms = set()
    for text in (path, path.replace("/", "\\")):
        forms.add(text.encode("utf-8"))
        forms.add(text.encode("utf-16-le"))
    return sorted(forms)


def holds_path(data, forms):
    found = [data.find(f) for f in forms if f in data]
    return min(found) if found else None


def archive_members(data):
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        return {info.filename: archive.read(info) for info in archive.infolist()}


def compare(one, two):
    """Yields (name, problem) for every output that is not reproducible."""
    forms = (path_forms(one), path_forms(two))
    pairs = []
    for name in OUTPUTS:
        files = []
        for tree in (one, two):
            path = os.path.join(tree, "build", name)
            if not os.path.isfile(path):
                yield name, "missing from %s" % path
                break
            with open(path, "rb") as f:
                files.append(f.read())
        else:
            pairs.append((name, files[0], files[1]))
            if name == ARCHIVE:
                members = [archive_members(d) for d in files]
                for member in sorted(set(members[0]) | set(members[1])):
                    label = "%s: %s" % (name, member)
                    if member not in members[0] or member not in members[1]:
                        yield label, "only in the %s build" % ("first" if member in members[0] else "second")
                    else:
                        pairs.append((label, members[0][member], members[1][member]))
    for name, a, b in pairs:
        difference = describe(a, b)
        if difference:
            yield name, difference
        for which, data, tree_forms in (("first", a, forms[0]), ("second", b, forms[1])):
            at = holds_path(data, tree_forms)
            if at is not None:
                yield name, "the %s build's file holds its build path at offset %d (0x%x)" % (which, at, at)
    print("compared %d files and archive members" % len(pairs))


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: compare_builds.py TREE_ONE TREE_TWO\n")
        return 2
    problems = list(compare(argv[1], argv[2]))
    for name, problem in problems:
        print("DIFFERS %s: %s" % (name, problem))
    if problems:
        print("not reproducible: %d problems" % len(problems))
        return 1
    print("reproducible: every output is the same byte for byte")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
