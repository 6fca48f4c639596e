#!/usr/bin/python3
"""Generates a stand-in for a full data kit, the scale the benchmarks measure at.

Usage: make_bench_kit.py SEED OUTDIR

The project's own kit is small (the emulator, its configuration and a DOS
program: about a dozen files). A full kit of a user's own, with the Windows
for Workgroups 3.11 installation and the old saver, is far larger, and the
install benchmarks are meant for that one. This writes OUTDIR/Quillmar/ in
its shape: 318 files (7 in Quillmar/, 2 in MORVEN/PLOVERIX/, 164 in WINDOWS/,
145 in WINDOWS/SYSTEM/, an empty WINDOWS/TEMP/), about 19.6 MB that the
packer deflates to about 9.6 MB. The files that matter by name have the
sizes of that kit; the rest are a mix of random bytes and text-like data
chosen to give the same compression ratio. The same seed always gives the
same bytes. Pack it with tools/pack_data.py: it holds its own stand-in
DOSBox.exe, so nothing needs adding.
"""

import random
import sys
import zlib
from pathlib import Path

REAL_KIT = Path(__file__).resolve().parents[1] / "payloads" / "data" / "Quillmar"

TOTAL_BYTES = 19_642_952  # the full kit, uncompressed

# Files copied from the real kit, by name below Quillmar/.
COPIED = ("dosbox.conf", "AUTOEXEC.BAT", "CONFIG.SYS", "READ ME.txt", "WINDOWS/PLOVERIX.INI",
          "WINDOWS/NCDINFO.INI")

# Named binary files with their sizes in the full kit.
NAMED_BINARIES = {
    "DOSBox.exe": 3_727_360,
    "SDL.dll": 448_231,
    "SDL_net.dll": 13_312,
    "MORVEN/PLOVERIX/RESOURCE.001": 1_175_645,
    "MORVEN/PLOVERIX/RESOURCE.MAP": 1_461,
    "WINDOWS/PLOVERIX.EXE": 295_952,
    "WINDOWS/RUNEXIT.EXE": 144_696,
}

# Named text files of the Windows installation; the rest get invented names.
NAMED_TEXTS = ("WINDOWS/WIN.INI", "WINDOWS/SYSTEM.INI", "WINDOWS/CONTROL.INI",
               "WINDOWS/PROGMAN.INI", "WINDOWS/WIN.B~K", "WINDOWS/SYSTEM.B~K",
               "WINDOWS/CONTROL.B~K")

FOLDER_COUNTS = {"WINDOWS/": 164, "WINDOWS/SYSTEM/": 145}
# Text files with invented names; with the named ones and the five copied from
# the real kit, 34 entries carry the text bit, as in the full kit's archive.
INVENTED_TEXTS = {"WINDOWS/": 12, "WINDOWS/SYSTEM/": 10}

BINARY_EXTS = ("EXE", "DLL", "DRV", "FON", "GRP", "HLP", "BMP", "386", "CPL", "COM", "FOT",
               "TTF", "PIF", "SCR", "DAT", "CNF")
TEXT_EXTS = ("INI", "TXT", "INF", "BAT", "SRC")

# Share of each binary file's 4 KiB chunks that are random bytes; the others
# are text-like. Tuned so the whole kit deflates to about 9.6 MB.
RANDOM_SHARE = 0.157
CHUNK = 4096


def make_vocabulary(rng):
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    return ["".join(rng.choice(letters) for _ in range(rng.randint(2, 10))) for _ in range(600)]


def text_like(rng, vocabulary, size):
    words = rng.choices(vocabulary, k=size // 5 + 16)
    parts = []
    for i, w in enumerate(words):
        parts.append(w)
        parts.append("\r\n" if i % 11 == 10 else ("=" if i % 11 == 3 else " "))
    data = "".join(parts).encode("ascii")
    while len(data) < size:
        data += data
    return data[:size]


def binary_like(rng, vocabulary, size, debt, header=b""):
    """debt carries the random bytes still owed across files, so the kit as a
    whole holds RANDOM_SHARE of them whatever the seed."""
    out = bytearray(header)
    while len(out) < size:
        n = min(CHUNK, size - len(out))
        debt[0] += RANDOM_SHARE * n
        if debt[0] >= n / 2:
            debt[0] -= n
            out += rng.randbytes(n)
        else:
            out += text_like(rng, vocabulary, n)
    return bytes(out[:size])


def header_for(name):
    # A byte outside printable ASCII up front keeps the packer from taking a
    # binary file whose chunks all came out text-like for a text file.
    if name.lower().endswith((".exe", ".dll", ".drv", ".386", ".cpl", ".scr", ".fon")):
        return b"MZ\x90\x00\x03\x00\x00\x00\x04\x00\x00\x00\xff\xff\x00\x00"
    return b"\x00\x01\x00\x00"


def invent_names(rng, count, exts, taken):
    syllables = ("AR", "BO", "CA", "DE", "EN", "FI", "GO", "HA", "IN", "JU", "KE", "LO", "MA",
                 "NE", "OR", "PA", "QU", "RE", "SI", "TO", "UL", "VE", "WI", "XA", "YO", "ZE")
    names = []
    while len(names) < count:
        stem = "".join(rng.choice(syllables) for _ in range(rng.randint(1, 4)))[:8]
        name = "%s.%s" % (stem, rng.choice(exts))
        if name.lower() not in taken:
            taken.add(name.lower())
            names.append(name)
    return names


def spread(rng, total, count):
    """Sizes of count files that add up to total, skewed like a real install:
    many small files and a few large ones."""
    weights = [rng.lognormvariate(0, 1.4) for _ in range(count)]
    scale = total / sum(weights)
    sizes = [max(64, int(w * scale)) for w in weights]
    sizes[sizes.index(max(sizes))] += total - sum(sizes)
    return sizes


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_bench_kit.py SEED OUTDIR\n")
        return 2
    seed, out_dir = argv
    root = Path(out_dir) / "Quillmar"
    if root.exists():
        sys.stderr.write("make_bench_kit: %s already exists; pick a fresh OUTDIR\n" % root)
        return 1
    rng = random.Random("bench-kit:" + seed)
    vocabulary = make_vocabulary(rng)
    debt = [rng.random() * CHUNK]

    contents = {}  # name below Quillmar/ -> bytes
    for name in COPIED:
        contents[name] = (REAL_KIT / name).read_bytes()
    for name, size in NAMED_BINARIES.items():
        contents[name] = binary_like(rng, vocabulary, size, debt, header_for(name))

    taken = {n.rsplit("/", 1)[-1].lower() for n in contents}
    taken |= {n.rsplit("/", 1)[-1].lower() for n in NAMED_TEXTS} | {"system", "temp"}
    texts = list(NAMED_TEXTS)
    binaries = []
    for folder, count in FOLDER_COUNTS.items():
        already = sum(1 for n in list(contents) + texts if n.rsplit("/", 1)[0] + "/" == folder)
        invented = INVENTED_TEXTS[folder]
        texts += [folder + n for n in invent_names(rng, invented, TEXT_EXTS, taken)]
        binaries += [folder + n for n in invent_names(rng, count - already - invented,
                                                      BINARY_EXTS, taken)]

    remaining = TOTAL_BYTES - sum(len(c) for c in contents.values())
    # Text files stay small, as configuration files are.
    text_sizes = [rng.randint(200, 9000) for _ in texts]
    for name, size in zip(texts, text_sizes):
        contents[name] = text_like(rng, vocabulary, size)
    for name, size in zip(binaries, spread(rng, remaining - sum(text_sizes), len(binaries))):
        contents[name] = binary_like(rng, vocabulary, size, debt, header_for(name))

    for folder in ("", "MORVEN/", "MORVEN/PLOVERIX/", "WINDOWS/", "WINDOWS/SYSTEM/",
                   "WINDOWS/TEMP/"):
        (root / folder).mkdir(parents=True, exist_ok=True)
    deflated = 0
    for name in sorted(contents):
        data = contents[name]
        (root / name).write_bytes(data)
        if data:
            packer = zlib.compressobj(9, zlib.DEFLATED, -15)
            deflated += len(packer.compress(data) + packer.flush())

    per_folder = {}
    for name in contents:
        folder = "Quillmar/" + (name.rsplit("/", 1)[0] + "/" if "/" in name else "")
        per_folder[folder] = per_folder.get(folder, 0) + 1
    for folder in sorted(per_folder):
        print("%-28s %4d files" % (folder, per_folder[folder]))
    print("files: %d, uncompressed: %d bytes, deflated: %d bytes" % (
        len(contents), sum(len(c) for c in contents.values()), deflated))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
