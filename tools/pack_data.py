#!/usr/bin/python3
"""Packs the saver's data folder into the zip archive the installer carries.

Usage: pack_data.py --out OUT.zip KITDIR

KITDIR holds the folder Quillmar/, as tools/stage_kit.py lays it out with
what the build adds. The archive is written in one plain form that the installer's zip
reader accepts: deflated or stored entries only, no extra fields, no data
descriptors, no zip64, and a fixed date on every entry so that the same kit
always gives the same bytes.

A kit that would install something the saver cannot use is refused with exit
code 1 and one message for each problem found, naming the offending file in
quotes; nothing is written then.
"""

import argparse
import codecs
import os
import re
import struct
import sys
import zlib

TOP = "Quillmar/"

# The folder table and the device names live once, in the C++ header the
# installer is built with; the packer reads them from there so that it
# refuses exactly what the installer would pass over.
LAYOUT_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "payloads",
                             "data_layout.h")


def read_layout_table(text, name):
    """The L"..." literals of the C++ table `name`, in order, unescaped."""
    match = re.search(r"\b%s\[\] = \{(.*?)\n\};" % re.escape(name), text, re.S)
    if not match:
        raise SystemExit("pack_data: %s holds no table %s" % (LAYOUT_HEADER, name))
    return [codecs.decode(literal, "unicode_escape")
            for literal in re.findall(r'L"((?:[^"\\]|\\.)*)"', match.group(1))]


def read_layout():
    with open(LAYOUT_HEADER, encoding="ascii") as f:
        text = re.sub(r"//[^\n]*", "", f.read())
    folders = tuple(p.replace("\\", "/") for p in read_layout_table(text, "kDataFolders"))
    devices = frozenset(read_layout_table(text, "kDeviceNames"))
    if not folders or folders[0] != TOP or not devices:
        raise SystemExit("pack_data: %s: unexpected tables" % LAYOUT_HEADER)
    return folders, devices


# The installer creates exactly these folders before it extracts anything, so
# every file must lie directly in one of them. Windows opens a device, not a
# file, for the device names whatever the extension.
FOLDERS, DEVICE_NAMES = read_layout()
SUB_FOLDERS = FOLDERS[1:]

# The launcher starts the emulator with its configuration and edits the saver's
# settings file; Windows finds them whatever their case.
REQUIRED_FILES = (
    "Quillmar/DOSBox.exe",
    "Quillmar/dosbox.conf",
    "Quillmar/WINDOWS/PLOVERIX.INI",
)

# Characters Windows cannot hold in a file name; a backslash would even move
# the file into another folder on extraction.
WINDOWS_FORBIDDEN = set('\\:*?"<>|')

# 2020-09-25 10:00:00 in MS-DOS form.
DOS_DATE = ((2020 - 1980) << 9) | (9 << 5) | 25
DOS_TIME = (10 << 11) | (0 << 5) | 0

VERSION = 20  # 2.0: deflate and folders; upper byte 0 is the MS-DOS host
ATTR_DIRECTORY = 0x10
ATTR_ARCHIVE = 0x20
TEXT_BIT = 1

# 0xFFFF and 0xFFFFFFFF tell a reader to look for zip64 records, so they are
# out of reach too.
MAX_ENTRIES = 0xFFFF - 1
MAX_32 = 0xFFFFFFFF - 1
NO_ZIP64 = "a zip archive without zip64"

TEXT_BYTES = frozenset(range(0x20, 0x7F)) | {0x09, 0x0A, 0x0D, 0x1A}


class Refusal(Exception):
    """A problem after which nothing further can be checked."""


# Every problem found in this run, in the order found.
PROBLEMS = []


def quoted(name):
    # Quotes show a name's leading and trailing blanks.
    return "'%s'" % name


def refuse(name, why):
    PROBLEMS.append("%s: %s" % (quoted(name), why))


def figure(number):
    return "{:,}".format(number)


def is_device_name(part):
    """As the installer tests a path component: the part before the first dot,
    trailing blanks dropped, ASCII letters upper-cased."""
    base = part.split(".")[0].rstrip(" ")
    return "".join(c.upper() if "a" <= c <= "z" else c for c in base) in DEVICE_NAMES


def check_name(name):
    """Refuses an entry name that the install could not place where it belongs;
    returns whether it passed."""
    found = len(PROBLEMS)
    check_name_rules(name)
    return len(PROBLEMS) == found


def check_name_rules(name):
    if not name.startswith(TOP):
        refuse(name, 'does not lie in the folder "Quillmar/"')
    for p in name.rstrip("/").split("/"):
        if is_device_name(p):
            refuse(name, "name is a Windows device name")
    if any(ord(c) > 0x7F for c in name):
        refuse(name, "name is not 7-bit ASCII")
    if any(ord(c) < 0x20 or ord(c) == 0x7F or c in WINDOWS_FORBIDDEN for c in name):
        refuse(name, "name holds a character that Windows file names cannot hold")
    parts = name[:-1].split("/") if name.endswith("/") else name.split("/")
    if ".." in parts:
        refuse(name, 'name has a ".." component')
    if any(p in ("", ".") for p in parts[1:]):
        refuse(name, 'name has an empty or "." component')
    for p in parts:
        if p.endswith((".", " ")):
            # Windows drops these, so the file would land under another name.
            refuse(name, "name ends in a dot or a blank")
    # One byte a character: any other character is refused above.
    if len(name) > 0xFFFF:
        refuse(name, "name is %s characters; a zip header holds at most %s"
               % (figure(len(name)), figure(0xFFFF)))


def check_folder_of(name):
    folder = name[: name.rindex("/") + 1]
    if folder not in FOLDERS:
        refuse(name, "lies outside the data folders (%s)" % ", ".join(FOLDERS))


def walk_kit(kit_dir):
    """Returns {entry name: source path} for every file below KITDIR/Quillmar."""
    root = os.path.join(kit_dir, "Quillmar")
    if not os.path.isdir(root):
        raise Refusal('%s: the kit has no folder "Quillmar"' % quoted(root))
    files = {}
    pending = [(root, TOP)]
    while pending:
        folder_path, folder_name = pending.pop()
        try:
            listing = sorted(os.listdir(folder_path))
        except OSError as e:
            refuse(folder_name, "cannot be read: %s" % e.strerror)
            continue
        for entry in listing:
            path = os.path.join(folder_path, entry)
            name = folder_name + entry
            if os.path.isdir(path):
                if not check_name(name + "/"):
                    continue
                if name + "/" not in SUB_FOLDERS:
                    # Name a file inside when there is one: that is what would
                    # be lost on installation.
                    inner = first_file_below(path, name + "/")
                    refuse(inner or name + "/",
                           "lies outside the data folders (%s)" % ", ".join(FOLDERS))
                    continue
                pending.append((path, name + "/"))
            elif os.path.isfile(path):
                check_name(name)
                files[name] = path
            else:
                refuse(name, "is not a regular file")
    return files


def first_file_below(path, name):
    for folder, dirs, found in os.walk(path):
        dirs.sort()
        for f in sorted(found):
            rel = os.path.relpath(os.path.join(folder, f), path)
            return name + rel.replace(os.sep, "/")
    return None


def check_kit(files):
    for name in sorted(files):
        check_folder_of(name)
    # Windows folds case, so two names that differ only in case would land on
    # the same file; a file named like a folder would block that folder.
    seen = {f.lower().rstrip("/"): f for f in SUB_FOLDERS}
    for name in sorted(files):
        key = name.lower()
        if key in seen:
            refuse(name, "clashes with %s when case is ignored" % quoted(seen[key]))
        seen[key] = name
    lower = {n.lower() for n in files}
    for required in REQUIRED_FILES:
        if required.lower() not in lower:
            refuse(required, "the kit has no such file, and the saver needs it")
    entries = len(files) + len(SUB_FOLDERS)
    if entries > MAX_ENTRIES:
        PROBLEMS.append(
            "the kit has %s files, which with the %d folder entries make %s entries; "
            "%s holds at most %s" % (figure(len(files)), len(SUB_FOLDERS), figure(entries),
                                     NO_ZIP64, figure(MAX_ENTRIES)))
    # From the sizes alone, before a byte is read.
    for name in sorted(files):
        try:
            size = os.stat(files[name]).st_size
        except OSError as e:
            refuse(name, "cannot be read from %s: %s" % (quoted(files[name]), e.strerror))
            continue
        if size > MAX_32:
            refuse(name, "is %s bytes; %s holds files of at most %s bytes (4 GiB less 2)"
                   % (figure(size), NO_ZIP64, figure(MAX_32)))


def is_text(data):
    return len(data) > 0 and all(b in TEXT_BYTES for b in set(data))


def deflate(data):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return packer.compress(data) + packer.flush()


def build_archive(files):
    """Returns the archive bytes for {entry name: source path}."""
    entries = [(name, None) for name in SUB_FOLDERS] + sorted(files.items())
    entries.sort(key=lambda e: (e[0].lower(), e[0]))

    out = bytearray()
    central = bytearray()
    for name, path in entries:
        raw_name = name.encode("ascii")
        if path is None:
            data, packed = b"", b""
            method, crc, internal, external = 0, 0, 0, ATTR_DIRECTORY
        else:
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError as e:
                refuse(name, "cannot be read from %s: %s" % (quoted(path), e.strerror))
                continue
            if data:
                method, packed = 8, deflate(data)
            else:
                method, packed = 0, b""
            crc = zlib.crc32(data)
            internal = TEXT_BIT if is_text(data) else 0
            external = ATTR_ARCHIVE
        offset = len(out)
        if offset + len(packed) > MAX_32:
            # The headers could not even hold its size or place: stop here.
            refuse(name, "would take bytes %s to %s of the archive, packed; %s holds at most "
                   "%s bytes (4 GiB less 2)" % (figure(offset), figure(offset + len(packed)),
                                                NO_ZIP64, figure(MAX_32)))
            return b""
        fixed = struct.pack("<HHHHHIIIHH", VERSION, 0, method, DOS_TIME, DOS_DATE,
                            crc, len(packed), len(data), len(raw_name), 0)
        out += struct.pack("<I", 0x04034B50) + fixed + raw_name + packed
        central += (struct.pack("<IH", 0x02014B50, VERSION) + fixed +
                    struct.pack("<HHHII", 0, 0, internal, external, offset) + raw_name)

    total = len(out) + len(central) + 22
    if total > MAX_32:
        PROBLEMS.append("the archive would be %s bytes; %s holds at most %s bytes (4 GiB less 2)"
                        % (figure(total), NO_ZIP64, figure(MAX_32)))
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries),
                      len(central), len(out), 0)
    return bytes(out + central + end)


def write_file(path, data):
    # Write beside the target and rename, so a failed run never leaves a
    # half-written archive for the build to embed.
    temp = path + ".part"
    try:
        with open(temp, "wb") as f:
            f.write(data)
        os.replace(temp, path)
    except OSError as e:
        try:
            os.remove(temp)
        except OSError:
            pass
        raise Refusal("%s: cannot be written: %s" % (quoted(path), e.strerror))


def say(text):
    # Names may hold bytes that are no valid text; show them as they are on disk.
    sys.stderr.flush()
    sys.stderr.buffer.write(("pack_data: " + text + "\n").encode("utf-8", "surrogateescape"))
    sys.stderr.buffer.flush()


def main(argv):
    parser = argparse.ArgumentParser(description="Pack the saver's data folder into a zip archive.")
    parser.add_argument("--out", required=True, help="archive to write")
    parser.add_argument("kit", metavar="KITDIR", help="folder that holds Quillmar/")
    args = parser.parse_args(argv)
    try:
        files = walk_kit(args.kit)
        check_kit(files)
        # Packing reads every file: only a kit that passed every check is read.
        if not PROBLEMS:
            archive = build_archive(files)
        if not PROBLEMS:
            write_file(args.out, archive)
    except Refusal as e:
        PROBLEMS.append(str(e))
    for problem in PROBLEMS:
        say("refused: %s" % problem)
    if PROBLEMS:
        return 1
    print("%s: %d entries, %d bytes" % (args.out, len(files) + len(SUB_FOLDERS), len(archive)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
