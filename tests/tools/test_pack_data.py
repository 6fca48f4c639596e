"""Checks the data-folder packer by reading its archives back byte by byte.

The reader here is written from the zip format itself, not with the zipfile
module or the packer's code, so a fault shared by both cannot hide.
Run from the repository root: /usr/bin/python3 -m unittest tests/tools/test_pack_data.py
"""

import os
import random
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
PACKER = ROOT / "tools" / "pack_data.py"
REAL_KIT = ROOT / "payloads" / "data"

FOLDER_ENTRIES = (
    "Quillmar/MORVEN/",
    "Quillmar/MORVEN/PLOVERIX/",
    "Quillmar/WINDOWS/",
    "Quillmar/WINDOWS/SYSTEM/",
    "Quillmar/WINDOWS/TEMP/",
)

LOCAL_SIG, CENTRAL_SIG, END_SIG = 0x04034B50, 0x02014B50, 0x06054B50
DOS_DATE_2020_09_25 = (40 << 9) | (9 << 5) | 25
DOS_TIME_10_00_00 = 10 << 11


def make_kit(root, files, folders=()):
    """Writes {entry name: bytes} below root; folders are extra empty ones."""
    for name in folders:
        os.makedirs(os.path.join(root, name), exist_ok=True)
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


# Starts the packer with every folder listing (os.listdir, and os.scandir
# under os.walk) put in name order or in reverse name order.
LISTING_ORDER_RUNNER = """
import os, runpy, sys
reverse = sys.argv.pop(1) == "reversed"
real_listdir, real_scandir = os.listdir, os.scandir

class Listing(list):
    def __enter__(self):
        return self
    def __exit__(self, *exc):
        return False
    def close(self):
        pass

def listdir(path="."):
    return sorted(real_listdir(path), reverse=reverse)

def scandir(path="."):
    with real_scandir(path) as entries:
        return Listing(sorted(entries, key=lambda e: e.name, reverse=reverse))

os.listdir, os.scandir = listdir, scandir
sys.argv[0] = sys.argv[1]
del sys.argv[1]
runpy.run_path(sys.argv[0], run_name="__main__")
"""


def run_packer(kit, out, most_memory=None, order=None, hash_seed=None):
    """Runs the packer; most_memory, in bytes, caps its address space; with
    order ("sorted" or "reversed") every folder listing it makes comes in that
    order, and hash_seed sets PYTHONHASHSEED."""
    cmd = [sys.executable]
    if order:
        cmd += ["-c", LISTING_ORDER_RUNNER, order]
    cmd += [str(PACKER), "--out", str(out), str(kit)]
    env = dict(os.environ, PYTHONHASHSEED=hash_seed) if hash_seed else None

    def cap():
        resource.setrlimit(resource.RLIMIT_AS, (most_memory, most_memory))

    return subprocess.run(cmd, capture_output=True, env=env,
                          preexec_fn=cap if most_memory else None)


def read_archive(test, blob):
    """Walks local headers, central directory and end record, checking the
    fixed fields on the way; returns [(name, central fields, data)] in order."""
    locals_ = []
    pos = 0
    while blob[pos:pos + 4] == struct.pack("<I", LOCAL_SIG):
        (sig, needed, flags, method, time, date, crc, csize, usize, nlen,
         xlen) = struct.unpack_from("<IHHHHHIIIHH", blob, pos)
        name = blob[pos + 30:pos + 30 + nlen].decode("ascii")
        data = blob[pos + 30 + nlen:pos + 30 + nlen + csize]
        test.assertEqual(len(data), csize, name)
        locals_.append(dict(offset=pos, needed=needed, flags=flags, method=method,
                            time=time, date=date, crc=crc, csize=csize, usize=usize,
                            xlen=xlen, name=name, data=data))
        pos += 30 + nlen + xlen + csize
    test.assertTrue(locals_, "no local header at offset 0")
    cd_start = pos

    test.assertGreaterEqual(len(blob), cd_start + 22)
    (sig, disk, cd_disk, on_disk, total, cd_size, cd_offset,
     comment_len) = struct.unpack_from("<IHHHHIIH", blob, len(blob) - 22)
    test.assertEqual(sig, END_SIG, "end record is not the last 22 bytes")
    test.assertEqual((disk, cd_disk), (0, 0))
    test.assertEqual((on_disk, total), (len(locals_), len(locals_)))
    test.assertEqual(cd_offset, cd_start, "central directory does not follow the data")
    test.assertEqual(cd_size, len(blob) - 22 - cd_start)
    test.assertEqual(comment_len, 0)

    entries = []
    pos = cd_start
    for local in locals_:
        (sig, made_by, needed, flags, method, time, date, crc, csize, usize, nlen,
         xlen, clen, disk_start, internal, external,
         offset) = struct.unpack_from("<IHHHHHHIIIHHHHHII", blob, pos)
        test.assertEqual(sig, CENTRAL_SIG)
        name = blob[pos + 46:pos + 46 + nlen].decode("ascii")
        pos += 46 + nlen + xlen + clen
        with test.subTest(entry=name):
            test.assertEqual(name, local["name"], "central and local order differ")
            test.assertEqual(made_by, 20, "version made by: 2.0 on MS-DOS")
            test.assertEqual((needed, local["needed"]), (20, 20))
            test.assertEqual((flags, local["flags"]), (0, 0))
            test.assertEqual((xlen, local["xlen"], clen), (0, 0, 0))
            test.assertEqual(disk_start, 0)
            test.assertEqual(offset, local["offset"])
            test.assertEqual((time, date), (DOS_TIME_10_00_00, DOS_DATE_2020_09_25))
            test.assertEqual((local["time"], local["date"]), (time, date))
            test.assertEqual((method, crc, csize, usize),
                             (local["method"], local["crc"], local["csize"], local["usize"]))
            test.assertIn(method, (0, 8))
            data = zlib.decompress(local["data"], -15) if method == 8 else local["data"]
            test.assertEqual(len(data), usize)
            test.assertEqual(zlib.crc32(data), crc)
        entries.append((name, dict(method=method, csize=csize, usize=usize,
                                   internal=internal, external=external), data))
    test.assertEqual(pos, len(blob) - 22, "bytes between central directory and end record")
    return entries


class PackedKit(unittest.TestCase):
    """A small kit with the awkward cases of the real one: an emulator, names
    that differ only in case, a blank and a tilde, an empty file,
    empty and missing folders, and files on both sides of the text rule."""

    # entry name -> (content, text bit expected)
    FILES = {
        "Quillmar/dosbox.conf": (b"[sdl]\r\nfullscreen=true\r\n", True),
        "Quillmar/READ ME.txt": (b"Read me.\r\n" * 2000, True),
        "Quillmar/WINDOWS/PLOVERIX.INI": (b"[ScreenSaver]\r\nSounds=1\tx\r\n\x1a", True),
        "Quillmar/WINDOWS/WIN.B~K": (b"[windows]\r\n", True),
        "Quillmar/WINDOWS/NCDINFO.INI": (b"", False),
        "Quillmar/WINDOWS/LATIN1.TXT": (b"caf\xe9\r\n", False),
        "Quillmar/WINDOWS/DEL.TXT": (b"abc\x7f", False),
        "Quillmar/WINDOWS/ESC.TXT": (b"abc\x1b[0m", False),
        "Quillmar/WINDOWS/SYSTEM/ZERO.DAT": (b"abc\x00def", False),
        "Quillmar/MORVEN/PLOVERIX/RESOURCE.001": (random.Random(7).randbytes(5000), False),
        "Quillmar/DOSBox.exe": (b"MZ" + random.Random(8).randbytes(3000), False),
    }

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.kit = os.path.join(self.tmp.name, "kit")
        # MORVEN/ and WINDOWS/TEMP/ are absent on purpose: their entries must
        # appear anyway.
        make_kit(self.kit, {n: c for n, (c, _) in self.FILES.items()})

    def pack(self, out_name="out.zip"):
        out = os.path.join(self.tmp.name, out_name)
        result = run_packer(self.kit, out)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        with open(out, "rb") as f:
            return f.read()

    def test_entries_field_by_field(self):
        entries = read_archive(self, self.pack())
        expected = {n: c for n, (c, _) in self.FILES.items()}
        names = [name for name, _, _ in entries]
        self.assertEqual(sorted(names), sorted(list(expected) + list(FOLDER_ENTRIES)))
        self.assertNotIn("Quillmar/", names)
        self.assertEqual(names, sorted(names, key=str.lower), "not in case-blind name order")

        for name, fields, data in entries:
            with self.subTest(entry=name):
                if name in FOLDER_ENTRIES:
                    self.assertEqual((fields["method"], fields["csize"], fields["usize"]), (0, 0, 0))
                    self.assertEqual((fields["external"], fields["internal"]), (0x10, 0))
                    continue
                self.assertEqual(data, expected[name])
                self.assertEqual(fields["external"], 0x20)
                self.assertEqual(fields["method"], 8 if expected[name] else 0)
                if name == "Quillmar/DOSBox.exe":
                    self.assertEqual(fields["internal"], 0)
                else:
                    self.assertEqual(fields["internal"], 1 if self.FILES[name][1] else 0)
        sizes = {name: f for name, f, _ in entries}
        self.assertLess(sizes["Quillmar/READ ME.txt"]["csize"], 1000, "repetitive text not deflated")

    def test_same_kit_gives_same_bytes(self):
        first = self.pack("first.zip")
        # File times must not leak into the archive.
        for folder, _, found in os.walk(self.kit):
            for f in found:
                os.utime(os.path.join(folder, f), (1_000_000_000, 1_000_000_000))
        self.assertEqual(self.pack("second.zip"), first)

    def test_bytes_do_not_depend_on_listing_order_hash_seed_or_folder(self):
        first = self.pack("first.zip")
        # The same kit in a folder of another name and depth, its files
        # written in reverse order and given other times.
        moved = os.path.join(self.tmp.name, "elsewhere", "deeper", "Kit Two")
        for name in sorted(self.FILES, reverse=True):
            make_kit(moved, {name: self.FILES[name][0]})
            os.utime(os.path.join(moved, name), (2_000_000_000, 2_000_000_000))
        # (case, kit, listing order, PYTHONHASHSEED)
        cases = [
            ("listing in name order", self.kit, "sorted", "1"),
            ("listing in reverse name order", self.kit, "reversed", "2"),
            ("another folder, reverse order", moved, "reversed", "3"),
        ]
        for case, kit, order, seed in cases:
            with self.subTest(case):
                out = os.path.join(self.tmp.name, "%s.zip" % order)
                result = run_packer(kit, out, order=order, hash_seed=seed)
                self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), first)


class RefusedKits(unittest.TestCase):
    BASE = {
        "Quillmar/DOSBox.exe": b"MZ",
        "Quillmar/dosbox.conf": b"[sdl]\r\n",
        "Quillmar/WINDOWS/PLOVERIX.INI": b"[ScreenSaver]\r\n",
    }

    # (case, files added, files removed, empty folders, name expected in the message)
    CASES = [
        ("non-ASCII name", {"Quillmar/WINDOWS/CAF\u00c9.INI": b"x"}, (), (),
         "Quillmar/WINDOWS/CAF\u00c9.INI"),
        ("file in a foreign folder", {"Quillmar/GAMES/NOTE.TXT": b"x"}, (), (),
         "Quillmar/GAMES/NOTE.TXT"),
        ("file one level too deep", {"Quillmar/WINDOWS/SYSTEM/OLD/X.DLL": b"x"}, (), (),
         "Quillmar/WINDOWS/SYSTEM/OLD/X.DLL"),
        ("Windows device name", {"Quillmar/WINDOWS/AUX.DRV": b"x"}, (), (),
         "Quillmar/WINDOWS/AUX.DRV"),
    ] + [
        # Every device name the installer passes over, in the forms it sees.
        ("device name " + name, {name: b"x"}, (), (), name)
        for name in ("Quillmar/COM0", "Quillmar/lpt0.txt", "Quillmar/WINDOWS/COM9.DRV",
                     "Quillmar/COM\u00b9", "Quillmar/LPT\u00b3.txt", "Quillmar/CONIN$",
                     "Quillmar/conout$.log", "Quillmar/Nul .txt", "Quillmar/WINDOWS/prn  ")
    ] + [
        ("device name as a folder", {}, (), ("Quillmar/WINDOWS/CONOUT$",),
         "Quillmar/WINDOWS/CONOUT$/"),
        ("name ending in a dot", {"Quillmar/WINDOWS/README.": b"x"}, (), (),
         "Quillmar/WINDOWS/README."),
        ("empty foreign folder", {}, (), ("Quillmar/WINDOWS/BACKUP",),
         "Quillmar/WINDOWS/BACKUP/"),
        ("missing DOSBox.exe", {}, ("Quillmar/DOSBox.exe",), (), "Quillmar/DOSBox.exe"),
        ("missing dosbox.conf", {}, ("Quillmar/dosbox.conf",), (), "Quillmar/dosbox.conf"),
        ("missing PLOVERIX.INI", {}, ("Quillmar/WINDOWS/PLOVERIX.INI",), (),
         "Quillmar/WINDOWS/PLOVERIX.INI"),
        ("names that clash without case", {"Quillmar/WINDOWS/WIN.INI": b"a",
                                           "Quillmar/WINDOWS/win.ini": b"b"}, (), (),
         "Quillmar/WINDOWS/win.ini"),
    ]

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def check_refused(self, kit, *offending, most_memory=None):
        """Checks that the packer refuses the kit, naming each offending name
        in quotes (so that a trailing blank shows); returns its messages."""
        out = kit + ".zip"
        result = run_packer(kit, out, most_memory)
        self.assertEqual(result.returncode, 1, result.stderr)
        for name in offending:
            self.assertIn(b"'" + os.fsencode(name) + b"'", result.stderr)
        self.assertFalse(os.path.exists(out), "a refused kit still produced an archive")
        return result.stderr.decode("utf-8", "replace")

    def test_base_kit_packs(self):
        # Each refusal below changes only this kit, so it must pack as it is.
        kit = os.path.join(self.tmp.name, "base")
        make_kit(kit, self.BASE)
        result = run_packer(kit, os.path.join(self.tmp.name, "base.zip"))
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_names_near_device_names_pack(self):
        # Only the exact device names are kept from files; these are files.
        kit = os.path.join(self.tmp.name, "near")
        near = ("Quillmar/COM10", "Quillmar/LPT.TXT", "Quillmar/CONIN.TXT", "Quillmar/COMA.INI",
                "Quillmar/WINDOWS/NULL.DRV", "Quillmar/WINDOWS/CON_X", "Quillmar/AUXCOM1.BAT")
        make_kit(kit, dict(self.BASE, **{name: b"x" for name in near}))
        out = os.path.join(self.tmp.name, "near.zip")
        result = run_packer(kit, out)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out, "rb") as f:
            names = [entry[0] for entry in read_archive(self, f.read())]
        for name in near:
            self.assertIn(name, names)

    def test_refusals(self):
        for i, (case, added, removed, folders, offending) in enumerate(self.CASES):
            with self.subTest(case):
                files = {n: c for n, c in self.BASE.items() if n not in removed}
                files.update(added)
                kit = os.path.join(self.tmp.name, "kit%d" % i)
                make_kit(kit, files, folders)
                self.check_refused(kit, offending)

    def test_every_problem_in_one_run(self):
        kit = os.path.join(self.tmp.name, "many")
        files = {n: c for n, c in self.BASE.items() if n != "Quillmar/dosbox.conf"}
        files.update({"Quillmar/GAMES/NOTE.TXT": b"x", "Quillmar/NOTE.TXT ": b"x",
                      "Quillmar/WINDOWS/AUX.DRV": b"x", "Quillmar/WINDOWS/CAF\u00c9.INI": b"x"})
        make_kit(kit, files)
        messages = self.check_refused(kit, "Quillmar/GAMES/NOTE.TXT",
                                      "Quillmar/NOTE.TXT ", "Quillmar/WINDOWS/AUX.DRV",
                                      "Quillmar/dosbox.conf", "Quillmar/WINDOWS/CAF\u00c9.INI")
        self.assertEqual(messages.count("refused:"), 5, messages)

    def test_files_of_4_gib_are_refused_from_their_size_alone(self):
        # Sparse files: nothing is stored, and reading one would need 4 GiB of
        # memory, far more than the packer is given here.
        kit = os.path.join(self.tmp.name, "large")
        make_kit(kit, self.BASE)
        sizes = {"Quillmar/FOUR.GIB": 4 << 30, "Quillmar/WINDOWS/FULL.32": 0xFFFFFFFF}
        for name, size in sizes.items():
            with open(os.path.join(kit, name), "wb") as f:
                f.truncate(size)
        messages = self.check_refused(kit, *sizes, most_memory=512 << 20)
        self.assertIn("4,294,967,296 bytes", messages)
        self.assertIn("4,294,967,295 bytes", messages)
        self.assertIn("at most 4,294,967,294 bytes", messages)

    def test_entry_limit_counts_the_folder_entries(self):
        # 65,529 files and the five folder entries are the most a zip
        # archive without zip64 holds; one file more is refused with figures.
        kit = os.path.join(self.tmp.name, "crowded")
        make_kit(kit, self.BASE)
        for i in range(65_529 - len(self.BASE)):
            open(os.path.join(kit, "Quillmar", "F%05d" % i), "wb").close()
        out = os.path.join(self.tmp.name, "packed.zip")
        result = run_packer(kit, out)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out, "rb") as f:
            self.assertEqual(struct.unpack_from("<H", f.read()[-12:])[0], 65_534)
        open(os.path.join(kit, "Quillmar", "ONE.MORE"), "wb").close()
        messages = self.check_refused(kit)
        self.assertIn("65,530 files", messages)
        self.assertIn("65,535 entries", messages)
        self.assertIn("at most 65,534", messages)

    def test_kit_without_quillmar_folder(self):
        kit = os.path.join(self.tmp.name, "kit")
        make_kit(kit, {n.replace("Quillmar/", "quillmar/"): c for n, c in self.BASE.items()})
        self.check_refused(kit, os.path.join(kit, "Quillmar"))


class RealKit(unittest.TestCase):
    def test_carried_kit_packs_with_an_emulator_added(self):
        with tempfile.TemporaryDirectory() as tmp:
            kit = os.path.join(tmp, "kit")
            shutil.copytree(REAL_KIT, kit)
            with open(os.path.join(kit, "Quillmar", "DOSBox.exe"), "wb") as f:
                f.write(b"MZ" + bytes(500))
            out = os.path.join(tmp, "data.zip")
            result = run_packer(kit, out)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(out, "rb") as f:
                entries = read_archive(self, f.read())
        packed = {name: data for name, _, data in entries}
        for folder, _, found in os.walk(REAL_KIT / "Quillmar"):
            for f in found:
                path = Path(folder, f)
                name = path.relative_to(REAL_KIT).as_posix()
                with self.subTest(file=name):
                    self.assertEqual(packed.get(name), path.read_bytes())
        for name in FOLDER_ENTRIES:
            self.assertIn(name, packed)

    def test_text_files_have_crlf_on_every_line(self):
        quillmar = REAL_KIT / "Quillmar"
        for name in ("dosbox.conf", "WINDOWS/PLOVERIX.INI", "AUTOEXEC.BAT", "CONFIG.SYS",
                     "READ ME.txt"):
            with self.subTest(file=name):
                data = (quillmar / name).read_bytes()
                self.assertTrue(data.endswith(b"\r\n"), "last line lacks CRLF")
                bare = data.replace(b"\r\n", b"")
                self.assertNotIn(b"\n", bare, "bare LF")
                self.assertNotIn(b"\r", bare, "bare CR")

    def test_files_the_launcher_edits_and_runs(self):
        quillmar = REAL_KIT / "Quillmar"
        ini = (quillmar / "WINDOWS" / "PLOVERIX.INI").read_bytes().split(b"\r\n")
        self.assertEqual(ini[0], b"[ScreenSaver.Glimmerfolk]")
        # The settings window rewrites exactly this line.
        self.assertEqual([line for line in ini if line.startswith(b"Sounds=")], [b"Sounds=1"])
        conf = (quillmar / "dosbox.conf").read_bytes().split(b"\r\n")
        autoexec = conf[conf.index(b"[autoexec]") + 1:]
        self.assertEqual(autoexec[0], b"mount c c:\\quillmar")
        self.assertEqual(autoexec[-2:], [b"exit", b""])
        self.assertEqual((quillmar / "WINDOWS" / "NCDINFO.INI").stat().st_size, 0)


if __name__ == "__main__":
    unittest.main()
