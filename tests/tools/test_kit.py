"""The data folder as the build packs it: the project's kit, and a user's own.

The configuration is read back from the packed archive the way the emulator
reads it (sections in brackets, key=value lines, "#" comments, the start-up
section's lines as they stand) and compared with the table below, which is
written out here on its own and not taken from the file.

BRIMWATER_DATA_ARCHIVE names the packed archive, BRIMWATER_KIT_DEFAULTS_FILE
the list of files the build adds where a kit lacks them, and
BRIMWATER_EMULATOR, BRIMWATER_SDL_DLL, BRIMWATER_SDL_NET_DLL and
BRIMWATER_WIN_COM the built files. BRIMWATER_LICENCE_SOURCES lists the
Debian source trees the build used ("id=folder" separated by "|").
BRIMWATER_DEFAULT_KIT is 1 when the build packs the project's own kit.
"""
import io
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

FOLDERS = {"Quillmar/MORVEN/", "Quillmar/MORVEN/PLOVERIX/", "Quillmar/WINDOWS/",
           "Quillmar/WINDOWS/SYSTEM/", "Quillmar/WINDOWS/TEMP/"}

CONFIGURATION = [
    ("sdl", [("fullscreen", "true"), ("fulldouble", "false"), ("fullresolution", "original"),
             ("windowresolution", "original"), ("output", "surface"), ("autolock", "true"),
             ("sensitivity", "100"), ("waitonerror", "true"), ("priority", "higher,normal"),
             ("mapperfile", "mapper-0.74.map"), ("usescancodes", "true")]),
    ("dosbox", [("language", ""), ("machine", "svga_s3"), ("captures", "capture"),
                ("memsize", "16")]),
    ("render", [("frameskip", "0"), ("aspect", "false"), ("scaler", "normal2x")]),
    ("cpu", [("core", "auto"), ("cputype", "auto"), ("cycles", "auto"), ("cycleup", "10"),
             ("cycledown", "20")]),
    ("mixer", [("nosound", "false"), ("rate", "44100"), ("blocksize", "1024"),
               ("prebuffer", "20")]),
    ("midi", [("mpu401", "intelligent"), ("mididevice", "default"), ("midiconfig", "")]),
    ("sblaster", [("sbtype", "sb16"), ("sbbase", "220"), ("irq", "7"), ("dma", "1"),
                  ("hdma", "5"), ("sbmixer", "true"), ("oplmode", "none"),
                  ("oplemu", "default"), ("oplrate", "44100")]),
    ("gus", [("gus", "false"), ("gusrate", "44100"), ("gusbase", "240"), ("gusirq", "5"),
             ("gusdma", "3"), ("ultradir", "C:\\ULTRASND")]),
    ("speaker", [("pcspeaker", "true"), ("pcrate", "44100"), ("tandy", "on"),
                 ("tandyrate", "44100"), ("disney", "true")]),
    ("joystick", [("joysticktype", "auto"), ("timed", "true"), ("autofire", "false"),
                  ("swap34", "false"), ("buttonwrap", "false")]),
    ("serial", [("serial1", "dummy"), ("serial2", "dummy"), ("serial3", "disabled"),
                ("serial4", "disabled")]),
    ("dos", [("xms", "true"), ("ems", "true"), ("umb", "true"), ("keyboardlayout", "auto")]),
    ("ipx", [("ipx", "false")]),
]
AUTOEXEC = ["mount c c:\\quillmar", "c:", "cd windows",
            "win runexit c:\\windows\\ploverix.exe /s", "exit"]

SETTINGS_SECTION = "[ScreenSaver.Glimmerfolk]"
SETTINGS = [("SourceDir", "C:\\MORVEN\\PLOVERIX"), ("Background", "1"), ("Clouds", "1"),
            ("Waves", "1"), ("Sounds", "1"), ("Password", ""), ("NumDays", "1"),
            ("Introduction", "1"), ("CurrentYear", "2020"), ("CurrentMonth", "9"),
            ("CurrentDay", "25"), ("StartTime", "1000")]

BUILT = {"Quillmar/DOSBox.exe": "BRIMWATER_EMULATOR", "Quillmar/SDL.dll": "BRIMWATER_SDL_DLL",
         "Quillmar/SDL_net.dll": "BRIMWATER_SDL_NET_DLL",
         "Quillmar/WINDOWS/WIN.COM": "BRIMWATER_WIN_COM"}


def built(name):
    """The built file's bytes for an entry of BUILT."""
    return Path(os.environ[BUILT[name]]).read_bytes()


def entries(archive_bytes):
    with zipfile.ZipFile(io.BytesIO(archive_bytes)) as z:
        return {info.filename: z.read(info) for info in z.infolist()}


def parse_configuration(text):
    """[(section, [(key, value)])] and the start-up lines, as the emulator reads them."""
    sections, autoexec, current = [], [], None
    for line in text.split("\r\n")[:-1]:
        if current == "autoexec":
            autoexec.append(line)
            continue
        stripped = line.strip()
        if not stripped or stripped.startswith("#"):
            continue
        if stripped.startswith("[") and stripped.endswith("]"):
            current = stripped[1:-1]
            if current != "autoexec":
                sections.append((current, []))
            continue
        key, sep, value = stripped.partition("=")
        if not sep or current is None:
            raise AssertionError("not a setting: %r" % line)
        sections[-1][1].append((key.strip(), value.strip()))
    return sections, autoexec


def crlf_text(path):
    """A licence file's text as LICENCES.txt holds it: CR LF, blanks at line ends dropped."""
    text = Path(path).read_text(encoding="utf-8", errors="replace").rstrip("\n")
    return "\r\n".join(line.rstrip() for line in text.split("\n")) + "\r\n"


def licences(data):
    """LICENCES.txt as text, after checking its form: a UTF-8 mark and CR LF lines."""
    if not data.startswith(b"\xef\xbb\xbf") or not crlf_only(data):
        raise AssertionError("LICENCES.txt lacks its UTF-8 mark or has a line without CR LF")
    return data[3:].decode("utf-8")


def crlf_only(data):
    bare = data.replace(b"\r\n", b"")
    return data.endswith(b"\r\n") and b"\r" not in bare and b"\n" not in bare


class DefaultKit(unittest.TestCase):
    def setUp(self):
        if os.environ.get("BRIMWATER_DEFAULT_KIT") != "1":
            self.skipTest("the build packs a kit of the user's own")
        self.packed = entries(Path(os.environ["BRIMWATER_DATA_ARCHIVE"]).read_bytes())

    def test_archive_holds_exactly_the_kit(self):
        expected = FOLDERS | {
            "Quillmar/DOSBox.exe", "Quillmar/SDL.dll", "Quillmar/SDL_net.dll",
            "Quillmar/dosbox.conf", "Quillmar/AUTOEXEC.BAT", "Quillmar/CONFIG.SYS",
            "Quillmar/READ ME.txt", "Quillmar/LICENCES.txt", "Quillmar/WINDOWS/PLOVERIX.INI",
            "Quillmar/WINDOWS/WIN.COM",
            # The one empty file, which the installer must make as such.
            "Quillmar/WINDOWS/NCDINFO.INI"}
        self.assertEqual(set(self.packed), expected)
        for name in BUILT:
            with self.subTest(name):
                self.assertEqual(self.packed[name], built(name), "not the built file")

    def test_configuration_equals_the_table(self):
        data = self.packed["Quillmar/dosbox.conf"]
        self.assertTrue(crlf_only(data), "a line does not end in CR LF")
        self.assertTrue(data.startswith(b"# This is the configuration file for DOSBox 0.74"))
        sections, autoexec = parse_configuration(data.decode("ascii"))
        self.assertEqual([s for s, _ in sections], [s for s, _ in CONFIGURATION])
        for (section, found), (_, wanted) in zip(sections, CONFIGURATION):
            with self.subTest(section):
                self.assertEqual(found, wanted)
        self.assertEqual(autoexec, AUTOEXEC)

    def test_settings_file_and_start_up_files(self):
        ini = self.packed["Quillmar/WINDOWS/PLOVERIX.INI"]
        self.assertTrue(crlf_only(ini))
        lines = ini.decode("ascii").split("\r\n")[:-1]
        self.assertEqual(lines[0], SETTINGS_SECTION)
        self.assertEqual([tuple(line.split("=", 1)) for line in lines[1:]], SETTINGS)
        carried = ROOT / "payloads" / "data" / "Quillmar"
        for name in ("AUTOEXEC.BAT", "CONFIG.SYS", "READ ME.txt"):
            with self.subTest(name):
                self.assertEqual(self.packed["Quillmar/" + name], (carried / name).read_bytes())
                self.assertTrue(crlf_only(self.packed["Quillmar/" + name]))
        readme = self.packed["Quillmar/READ ME.txt"].decode("ascii")
        self.assertNotIn("XP", readme)
        self.assertNotIn("Vista", readme)
        self.assertNotIn("right-click", readme)
        self.assertIn("LICENCES.txt, beside this file", readme)

    def test_licences_hold_every_components_text_and_source(self):
        text = licences(self.packed["Quillmar/LICENCES.txt"])
        sources = dict(pair.split("=", 1)
                       for pair in os.environ["BRIMWATER_LICENCE_SOURCES"].split("|"))
        self.assertEqual(set(sources), {"dosbox", "libsdl1.2", "sdl-net1.2", "libarchive"})
        for key, folder in sorted(sources.items()):
            with self.subTest(key):
                folder = Path(folder)
                for name in ("COPYING", "debian/copyright"):
                    self.assertIn(crlf_text(folder / name), text, name)
                # The exact source: the package and the version of the .dsc
                # beside the tree that was built.
                dsc = [d for d in folder.parent.glob("*.dsc")
                       if d.name.startswith(key + "_")]
                self.assertEqual(len(dsc), 1)
                version = dsc[0].name[len(key) + 1:-len(".dsc")]
                self.assertIn("Source:    Debian source package %s %s (%s)"
                              % (key, version, dsc[0].name), text)
        for name, wanted in (("the project's MIT licence", crlf_text(ROOT / "LICENSE")),
                             ("zlib's", crlf_text("/usr/share/doc/libz-mingw-w64-dev/copyright")),
                             ("the licence's name", "Licence:   GPL-2.0-or-later"),
                             ("SDL's", "Licence:   LGPL-2.1-or-later"),
                             ("libarchive's", "Licence:   BSD-2-Clause")):
            with self.subTest(name):
                self.assertIn(wanted, text)
        # The zlib licence's own words, not only a file that might lack them.
        self.assertIn("This notice may not be removed or altered from any source distribution",
                      text)


class UsersKit(unittest.TestCase):
    """A kit of the user's own, laid out and packed by the build's own steps."""

    def pack(self, files):
        with tempfile.TemporaryDirectory() as tmp:
            kit = Path(tmp, "kit")
            for name, data in files.items():
                path = kit / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_bytes(data)
            staged, out = Path(tmp, "staged"), Path(tmp, "data.zip")
            for cmd in ([ROOT / "tools" / "stage_kit.py", staged, kit,
                         os.environ["BRIMWATER_KIT_DEFAULTS_FILE"]],
                        [ROOT / "tools" / "pack_data.py", "--out", out, staged]):
                result = subprocess.run([sys.executable] + [str(c) for c in cmd],
                                        capture_output=True)
                self.assertEqual(result.returncode, 0, result.stderr)
            return entries(out.read_bytes())

    def test_the_kits_own_files_win_and_the_emulator_is_added(self):
        own = {"Quillmar/WINDOWS/PLOVERIX.EXE": b"MZ the old saver",
               "Quillmar/WINDOWS/PLOVERIX.INI": b"[ScreenSaver.Glimmerfolk]\r\nSounds=0\r\n",
               "Quillmar/WINDOWS/SYSTEM/USER.EXE": b"MZ the user's Windows",
               "Quillmar/MORVEN/PLOVERIX/RESOURCE.001": b"resources"}
        carried = ROOT / "payloads" / "data" / "Quillmar"
        # (case, the kit's own WIN.COM and configuration under these names;
        # None: the kit has no WIN.COM, and ours is added)
        for case, win_com, conf in (("as named", "WIN.COM", "dosbox.conf"),
                                    ("other case", "win.com", "DOSBOX.CONF"),
                                    ("no WIN.COM of its own", None, "dosbox.conf")):
            with self.subTest(case):
                files = {**own, "Quillmar/" + conf: b"[sdl]\r\nfullscreen=false\r\n"}
                if win_com:
                    files["Quillmar/WINDOWS/" + win_com] = b"the real WIN.COM"
                packed = self.pack(files)
                for name, data in files.items():
                    self.assertEqual(packed.get(name), data, name)
                lower = [n.lower() for n in packed]
                self.assertEqual(lower.count("quillmar/dosbox.conf"), 1)
                self.assertEqual(lower.count("quillmar/windows/win.com"), 1)
                if not win_com:
                    self.assertEqual(packed.get("Quillmar/WINDOWS/WIN.COM"),
                                     built("Quillmar/WINDOWS/WIN.COM"))
                for name in ("Quillmar/DOSBox.exe", "Quillmar/SDL.dll", "Quillmar/SDL_net.dll"):
                    self.assertEqual(packed.get(name), built(name), name)
                for name in ("AUTOEXEC.BAT", "CONFIG.SYS"):
                    self.assertEqual(packed.get("Quillmar/" + name), (carried / name).read_bytes())
                # Our read-me describes our kit, not the user's; the
                # licences go with the emulator into any kit.
                self.assertNotIn("Quillmar/READ ME.txt", packed)
                self.assertIn("DOSBox", licences(packed["Quillmar/LICENCES.txt"]))



class LicencesTool(unittest.TestCase):
    """tools/make_licences.py as the build calls it, with patches of our own."""

    def run_tool(self, out, *extra):
        sources = [pair for pair in os.environ["BRIMWATER_LICENCE_SOURCES"].split("|")]
        cmd = [sys.executable, str(ROOT / "tools" / "make_licences.py"), "--out", str(out),
               "--project", str(ROOT / "LICENSE"),
               "--package", "zlib=libz-mingw-w64-dev", "--package", "mingw-w64=mingw-w64-i686-dev",
               "--package", "gcc=g++-mingw-w64-i686-posix"]
        for pair in sources:
            cmd += ["--source", pair]
        return subprocess.run(cmd + list(extra), capture_output=True, text=True)

    def test_patches_are_named_and_a_missing_component_or_patch_is_an_error(self):
        with tempfile.TemporaryDirectory() as tmp:
            patches = [Path(tmp, name) for name in ("1-first.patch", "2-second.patch")]
            for patch in patches:
                patch.write_text("--- a\n+++ b\n")
            out = Path(tmp, "LICENCES.txt")
            result = self.run_tool(out, *["--patch=dosbox=%s" % p for p in patches])
            self.assertEqual(result.returncode, 0, result.stderr)
            text = licences(out.read_bytes())
            # Named by their path in the project, in the order given.
            named = ", ".join(os.path.relpath(p, ROOT) for p in patches)
            self.assertIn("Patches of this project: " + named, text)
            self.assertEqual(text.count("Patches of this project: none"), 3, "SDL, SDL_net, libarchive")
            for case, extra in (("a patch that is not there",
                                 ["--patch", "dosbox=%s" % Path(tmp, "gone.patch")]),
                                ("a component nobody knows", ["--package", "nothing=zlib1g-dev"])):
                with self.subTest(case):
                    self.assertNotEqual(self.run_tool(out, *extra).returncode, 0)
        with tempfile.TemporaryDirectory() as tmp:
            # Without DOSBox's source the notice would go missing: refused.
            cmd = [sys.executable, str(ROOT / "tools" / "make_licences.py"), "--out",
                   str(Path(tmp, "x.txt")), "--project", str(ROOT / "LICENSE")]
            self.assertNotEqual(subprocess.run(cmd, capture_output=True).returncode, 0)


class KitSwitch(unittest.TestCase):
    """The build's own packing rule (cmake/data_kit.cmake) as kits are swapped
    in one build folder: the staged folder always holds exactly the kit last
    packed, even when the next kit's files are all older than the archive."""

    def test_each_packing_stages_exactly_its_own_kit(self):
        with tempfile.TemporaryDirectory() as tmp:
            tmp = Path(tmp)
            emulator = tmp / "DOSBox.exe"
            emulator.write_bytes(b"MZ emulator")
            defaults = tmp / "defaults.txt"
            defaults.write_text("Quillmar/DOSBox.exe=%s\n" % emulator)
            good = {"Quillmar/dosbox.conf": b"[sdl]\r\n",
                    "Quillmar/WINDOWS/PLOVERIX.INI": b"Sounds=1\r\n",
                    "Quillmar/WINDOWS/SYSTEM/USER.EXE": b"MZ user"}
            kits = {
                # A file outside the data folders: refused.
                "refused": {**good, "Quillmar/EXTRA/NOTE.TXT": b"lost on installation",
                            "Quillmar/WINDOWS/OLD.EXE": b"MZ the refused kit's own"},
                "good": good,
                "other": {"Quillmar/DOSBOX.CONF": b"[sdl]\r\n",
                          "Quillmar/WINDOWS/PLOVERIX.INI": b"Sounds=0\r\n"},
            }
            for name, files in kits.items():
                for entry, data in files.items():
                    path = tmp / name / entry
                    path.parent.mkdir(parents=True, exist_ok=True)
                    path.write_bytes(data)
            build = tmp / "build"
            source = ROOT / "tests" / "tools" / "kit_switch"
            # (kit, packs, files older than any archive so far)
            for kit, packs, old in (("good", True, False), ("refused", False, False),
                                    ("good", True, True), ("other", True, True)):
                with self.subTest(kit):
                    if old:
                        for path in (tmp / kit).rglob("*"):
                            os.utime(path, (1e9, 1e9))
                    for cmd in (["cmake", "-S", source, "-B", build, "-G", "Ninja",
                                 "-DKIT=%s" % (tmp / kit), "-DDEFAULTS=%s" % defaults],
                                ["cmake", "--build", build]):
                        result = subprocess.run([str(c) for c in cmd], capture_output=True)
                    self.assertEqual(result.returncode == 0, packs, result.stdout + result.stderr)
                    if not packs:
                        self.assertFalse((build / "Quillmar.zip").exists(),
                                         "an earlier kit's archive left behind a refused one")
                        continue
                    wanted = set(kits[kit]) | {"Quillmar/DOSBox.exe"}
                    staged = {str(p.relative_to(build / "kit")) for p in
                              (build / "kit").rglob("*") if p.is_file()}
                    self.assertEqual(staged, wanted)
                    packed = entries((build / "Quillmar.zip").read_bytes())
                    self.assertEqual({n for n in packed if not n.endswith("/")}, wanted)
                    for entry in kits[kit]:
                        self.assertEqual(packed[entry], kits[kit][entry], entry)


if __name__ == "__main__":
    unittest.main()
