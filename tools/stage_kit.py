#!/usr/bin/python3
"""Lays out the data folder the build packs: a kit with what it lacks added.

Usage: stage_kit.py OUTDIR KITDIR DEFAULTS

Copies KITDIR/Quillmar to OUTDIR/Quillmar (made afresh), then adds each file
that DEFAULTS lists, one "Quillmar/NAME=PATH" a line, under its entry name
unless the kit already holds a file of that name, case ignored: a file of the
kit's own always wins. Links are
copied as links, so the packer judges the copy as it would the kit itself.
"""

import argparse
import os
import shutil
import sys


def read_defaults(path):
    with open(path, encoding="utf-8") as f:
        return [line for line in f.read().splitlines() if line]


def stage(out_dir, kit_dir, defaults):
    source = os.path.join(kit_dir, "Quillmar")
    target = os.path.join(out_dir, "Quillmar")
    if not os.path.isdir(source):
        raise SystemExit('stage_kit: %s: the kit has no folder "Quillmar"' % kit_dir)
    # Made afresh: a file of an earlier kit must never be packed with this one.
    try:
        if os.path.lexists(out_dir):
            shutil.rmtree(out_dir)
    except OSError as e:
        raise SystemExit("stage_kit: cannot clear %s: %s" % (out_dir, e))
    try:
        shutil.copytree(source, target, symlinks=True)
    except shutil.Error as e:
        raise SystemExit("stage_kit: cannot copy the kit: " +
                         "; ".join("%s: %s" % (src, why) for src, _, why in e.args[0]))
    except OSError as e:
        raise SystemExit("stage_kit: cannot copy the kit: %s" % e)
    for default in defaults:
        name, sep, path = default.partition("=")
        if not sep or not name.startswith("Quillmar/") or not path:
            raise SystemExit("stage_kit: %s: a default is Quillmar/NAME=PATH" % default)
        if not holds(out_dir, name):
            destination = os.path.join(out_dir, *name.split("/"))
            os.makedirs(os.path.dirname(destination), exist_ok=True)
            shutil.copyfile(path, destination)


def holds(root, name):
    """Whether root holds the entry `name`, each component matched without case."""
    folder = root
    for part in name.split("/"):
        try:
            match = [e for e in os.listdir(folder) if e.lower() == part.lower()]
        except OSError:
            return False
        if not match:
            return False
        folder = os.path.join(folder, match[0])
    return True


def main(argv):
    parser = argparse.ArgumentParser(description="Lay out the data folder the build packs.")
    parser.add_argument("out", metavar="OUTDIR", help="folder to hold the staged Quillmar/")
    parser.add_argument("kit", metavar="KITDIR", help="folder that holds Quillmar/")
    parser.add_argument("defaults", metavar="DEFAULTS",
                        help='file listing "Quillmar/NAME=PATH" lines to add where the kit lacks them')
    args = parser.parse_args(argv)
    stage(args.out, args.kit, read_defaults(args.defaults))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
