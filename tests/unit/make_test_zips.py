#!/usr/bin/python3
"""Writes the zip archives the archive and install-action tests read.

Usage: make_test_zips.py OUTDIR

OUTDIR/<name>.zip for each archive below, and OUTDIR/files/ with the bytes
every file entry should extract to, so the tests compare against files and
not against a second zip reader. The same run always gives the same bytes.
"""

import io
import os
import random
import sys
import tarfile
import zipfile

DATE = (2020, 9, 25, 10, 0, 0)


def pseudo_random(seed, size):
    rng = random.Random(seed)
    # Half noise, half repeated text, so deflate has something to do and the
    # compressed data still spans many reads.
    out = bytearray()
    while len(out) < size:
        out += bytes(rng.getrandbits(8) for _ in range(512))
        out += b"Brimwater test data %d\r\n" % len(out) * 20
    return bytes(out[:size])


# The clean kit: a folder entry first, then files of every kind the carried
# archive has (deflated, stored, empty, a blank in the name), one of them
# larger than any buffer on the way.
KIT = [
    ("Quillmar/MORVEN/", None, zipfile.ZIP_STORED),
    ("Quillmar/MORVEN/PLOVERIX/", None, zipfile.ZIP_STORED),
    ("Quillmar/MORVEN/PLOVERIX/RESOURCE.MAP", pseudo_random("map", 1461), zipfile.ZIP_DEFLATED),
    ("Quillmar/READ ME.txt", b"Read me.\r\n" * 30, zipfile.ZIP_DEFLATED),
    ("Quillmar/WINDOWS/", None, zipfile.ZIP_STORED),
    ("Quillmar/WINDOWS/big.bin", pseudo_random("big", 300000), zipfile.ZIP_DEFLATED),
    ("Quillmar/WINDOWS/NCDINFO.INI", b"", zipfile.ZIP_STORED),
    ("Quillmar/WINDOWS/stored.dat", b"stored, not deflated\r\n", zipfile.ZIP_STORED),
    ("Quillmar/WINDOWS/SYSTEM/", None, zipfile.ZIP_STORED),
    ("Quillmar/WINDOWS/SYSTEM/system.ini", b"[boot]\r\nshell=progman.exe\r\n",
     zipfile.ZIP_DEFLATED),
    ("Quillmar/WINDOWS/TEMP/", None, zipfile.ZIP_STORED),
]

# Names that would land outside the data folder, each followed by a clean
# entry that must still arrive. The escapes all aim at the drive root.
HOSTILE = [
    ("Quillmar/../bw-escape-dotdot.txt", b"escaped"),
    ("Quillmar/WINDOWS/after-dotdot.txt", b"after dotdot"),
    ("../bw-escape-up.txt", b"escaped"),
    ("Quillmar/WINDOWS/after-up.txt", b"after up"),
    ("/bw-escape-slash.txt", b"escaped"),
    ("Quillmar/WINDOWS/after-slash.txt", b"after slash"),
    ("\\bw-escape-backslash.txt", b"escaped"),
    ("Quillmar/WINDOWS/after-backslash.txt", b"after backslash"),
    ("C:bw-escape-drive.txt", b"escaped"),
    ("Quillmar/WINDOWS/after-drive.txt", b"after drive"),
    ("C:/bw-escape-absolute.txt", b"escaped"),
    ("Quillmar/WINDOWS/after-absolute.txt", b"after absolute"),
    ("bw-escape-outside.txt", b"escaped"),
    ("Quillmar/WINDOWS/after-outside.txt", b"after outside"),
    ("Quillmar/WINDOWS/..\\..\\bw-escape-mixed.txt", b"escaped"),
    ("Quillmar/WINDOWS/after-mixed.txt", b"after mixed"),
    ("Quillmar/WINDOWS/after-mixed.txt:stream", b"escaped"),
    ("Quillmar/WINDOWS/after-stream.txt", b"after stream"),
    # Another spelling of a data folder, which a case-sensitive folder would
    # keep apart from the real one.
    ("Quillmar/windows/bw-escape-case.txt", b"escaped"),
    ("Quillmar/WINDOWS/after-case.txt", b"after case"),
    ("Quillmar/WINDOWS/NUL.txt", b"escaped"),
    ("Quillmar/WINDOWS/after-device.txt", b"after device"),
]

# Every one of the six folders gets a file, and a large entry of zeros (quick
# to inflate, slow to write) keeps the action busy in the deepest folder
# before a last small entry.
HELD_BIG_SIZE = 64 * 1024 * 1024
HELD = [
    ("Quillmar/AUTOEXEC.BAT", b"@ECHO OFF\r\n", zipfile.ZIP_DEFLATED),
    ("Quillmar/MORVEN/", None, zipfile.ZIP_STORED),
    ("Quillmar/MORVEN/one.txt", b"morven\r\n", zipfile.ZIP_DEFLATED),
    ("Quillmar/MORVEN/PLOVERIX/", None, zipfile.ZIP_STORED),
    ("Quillmar/MORVEN/PLOVERIX/two.txt", b"ploverix\r\n", zipfile.ZIP_DEFLATED),
    ("Quillmar/WINDOWS/", None, zipfile.ZIP_STORED),
    ("Quillmar/WINDOWS/three.txt", b"windows\r\n", zipfile.ZIP_DEFLATED),
    ("Quillmar/WINDOWS/TEMP/", None, zipfile.ZIP_STORED),
    ("Quillmar/WINDOWS/SYSTEM/", None, zipfile.ZIP_STORED),
    ("Quillmar/WINDOWS/SYSTEM/ZEROS.BIN", bytes(HELD_BIG_SIZE), zipfile.ZIP_DEFLATED),
    ("Quillmar/WINDOWS/SYSTEM/LAST.TXT", b"last\r\n", zipfile.ZIP_DEFLATED),
]


def info(name, method=zipfile.ZIP_DEFLATED):
    i = zipfile.ZipInfo(name, DATE)
    i.compress_type = method
    i.create_system = 0
    i.external_attr = 0x10 if name.endswith("/") else 0x20  # MS-DOS folder, archive
    return i


def build(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for name, data, method in entries:
            z.writestr(info(name, method), data if data is not None else b"")
    return buffer.getvalue()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    if len(argv) != 1:
        sys.stderr.write("usage: make_test_zips.py OUTDIR\n")
        return 2
    out = argv[0]
    kit = build(KIT)
    write(os.path.join(out, "kit.zip"), kit)
    for name, data, _ in KIT:
        if data is not None:
            write(os.path.join(out, "files", *name.split("/")), data)

    hostile = build([(n, d, zipfile.ZIP_DEFLATED) for n, d in HOSTILE] + KIT)
    write(os.path.join(out, "hostile.zip"), hostile)
    # What installing it must leave: the kit and the entries after the escapes.
    for name, data, _ in KIT + [(n, d, None) for n, d in HOSTILE if "after-" in n and ":" not in n]:
        if data is not None:
            write(os.path.join(out, "hostile-files", *name.split("/")), data)

    write(os.path.join(out, "held-folders.zip"), build(HELD))
    # The small ones only: the large one is checked by its size.
    for name, data, _ in HELD:
        if data is not None and len(data) < HELD_BIG_SIZE:
            write(os.path.join(out, "held-folders-files", *name.split("/")), data)

    # Cut inside big.bin's data: what comes before it is whole, and no
    # central directory is left, so the streaming reader takes over.
    at = kit.index(b"Quillmar/WINDOWS/big.bin") + len("Quillmar/WINDOWS/big.bin") + 100000
    write(os.path.join(out, "truncated.zip"), kit[:at])

    # Cut ten bytes into the header after big.bin: every entry before it
    # reads in full, and the next header cannot be read.
    at = kit.index(b"Quillmar/WINDOWS/NCDINFO.INI") - 30 + 10
    write(os.path.join(out, "cut-header.zip"), kit[:at])

    # The CRC of stored.dat spoilt in both headers: its data reads fine but
    # does not check out.
    z = zipfile.ZipFile(io.BytesIO(kit))
    crc = z.getinfo("Quillmar/WINDOWS/stored.dat").CRC.to_bytes(4, "little")
    bad = (int.from_bytes(crc, "little") ^ 0x00010000).to_bytes(4, "little")
    assert kit.count(crc) == 2
    write(os.path.join(out, "badcrc.zip"), kit.replace(crc, bad))

    # Special entries: a name flagged as UTF-8, a name in the ANSI code page
    # (byte 0xE9, unflagged), and a link entry made on a Unix host; stored
    # noise after them makes the archive larger than one read block, so only
    # a reader that seeks to the end finds its directory.
    names = io.BytesIO()
    with zipfile.ZipFile(names, "w") as z:
        z.writestr(info("Quillmar/Gr\u00fc\u00dfe.txt"), b"utf-8 name")
        z.writestr(info("Quillmar/cafX.txt"), b"ansi name")
        link = zipfile.ZipInfo("Quillmar/link", DATE)
        link.create_system = 3
        link.external_attr = (0o120777 << 16)
        z.writestr(link, b"/etc/passwd")
        z.writestr(info("Quillmar/last.txt"), b"last")
        z.writestr(info("Quillmar/noise.bin", zipfile.ZIP_STORED), pseudo_random("noise", 40000))
    names = names.getvalue()
    assert len(names) > 3 * 10240
    assert names.count(b"cafX") == 2
    write(os.path.join(out, "names.zip"), names.replace(b"cafX", b"caf\xe9"))

    # Not zip archives: the reader accepts zip only.
    tar = io.BytesIO()
    with tarfile.open(fileobj=tar, mode="w") as t:
        member = tarfile.TarInfo("Quillmar/a.txt")
        member.size = 1
        t.addfile(member, io.BytesIO(b"a"))
    write(os.path.join(out, "archive.tar"), tar.getvalue())
    write(os.path.join(out, "text.zip"), b"This is no zip archive.\r\n")
    write(os.path.join(out, "empty.zip"), b"")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
