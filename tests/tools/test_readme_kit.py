"""The README's steps for a kit of one's own, run as written.

The commands of step 5 are taken from the README and run in a copy of the
repository, with HOME a folder that holds a small kit made as steps 1 to 4
say and a build/ folder standing for the default build. They must build the
installer with that kit and leave build/ as it was: not a file added,
changed or removed. It builds the emulator and the installer, a minute or
two.

Run from the repository root: /usr/bin/python3 -m unittest tests/tools/test_readme_kit.py
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

KIT = {"Quillmar/WINDOWS/WIN.COM": b"the real WIN.COM",
       "Quillmar/WINDOWS/PLOVERIX.EXE": b"MZ the old saver",
       "Quillmar/WINDOWS/RUNEXIT.EXE": b"MZ runexit",
       "Quillmar/WINDOWS/PLOVERIX.INI": b"[ScreenSaver.Glimmerfolk]\r\n"
                                        b"SourceDir=C:\\MORVEN\\PLOVERIX\r\nSounds=1\r\n",
       "Quillmar/WINDOWS/SYSTEM/USER.EXE": b"MZ user",
       "Quillmar/MORVEN/PLOVERIX/RESOURCE.001": b"resources",
       "Quillmar/MORVEN/PLOVERIX/RESOURCE.MAP": b"map"}


def step_five_commands():
    """The command lines of the kit steps' step 5, as the README writes them."""
    text = (ROOT / "README.md").read_text(encoding="utf-8")
    steps = text.split("A full kit from your own copies, step by step:", 1)[1]
    step = steps.split("\n  5. ", 1)[1].split("\n- `", 1)[0]
    return [line.strip() for line in step.splitlines() if re.match(r"\s{9}cmake ", line)]


def tracked_files():
    listing = subprocess.run(["git", "-C", str(ROOT), "ls-files", "--cached", "--others",
                              "--exclude-standard"], capture_output=True, text=True)
    if listing.returncode == 0:
        return [p for p in listing.stdout.splitlines() if (ROOT / p).is_file()]
    return [str(p.relative_to(ROOT)) for p in ROOT.rglob("*")
            if p.is_file() and not p.relative_to(ROOT).parts[0].startswith("build")]


def snapshot(folder):
    """{path: (size, mtime, bytes)} of everything below folder."""
    return {str(p.relative_to(folder)): (p.stat().st_size, p.stat().st_mtime_ns, p.read_bytes())
            for p in folder.rglob("*") if p.is_file() or p.is_symlink()} | {
            str(p.relative_to(folder)) + "/": None for p in folder.rglob("*") if p.is_dir()}


class ReadmeKitSteps(unittest.TestCase):
    def test_the_steps_build_the_own_kit_and_leave_build_alone(self):
        commands = step_five_commands()
        self.assertEqual(len(commands), 2, commands)
        self.assertTrue(commands[0].startswith("cmake -S . -B ") and
                        "-DBRIMWATER_DATA_KIT=$HOME/brimwater-kit" in commands[0], commands[0])
        with tempfile.TemporaryDirectory() as tmp:
            tmp = Path(tmp)
            checkout = tmp / "checkout"
            for name in tracked_files():
                (checkout / name).parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(ROOT / name, checkout / name, follow_symlinks=False)
            home = tmp / "home"
            for name, data in KIT.items():
                (home / "brimwater-kit" / name).parent.mkdir(parents=True, exist_ok=True)
                (home / "brimwater-kit" / name).write_bytes(data)
            # The default build, as far as this test can tell it apart: a
            # configured cache and an archive, which any write would change.
            default = checkout / "build"
            (default / "payloads").mkdir(parents=True)
            (default / "CMakeCache.txt").write_text("BRIMWATER_DATA_KIT:PATH=\n")
            (default / "payloads" / "Quillmar.zip").write_bytes(b"the default kit")
            before = snapshot(default)

            env = dict(os.environ, HOME=str(home))
            env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "4")
            for command in commands:
                result = subprocess.run(["bash", "-c", command], cwd=checkout, env=env,
                                        capture_output=True, text=True)
                self.assertEqual(result.returncode, 0,
                                 command + "\n" + result.stdout[-3000:] + result.stderr[-3000:])

            self.assertEqual(snapshot(default), before, "build/ changed")
            own = checkout / commands[0].split(" -B ", 1)[1].split()[0]
            self.assertNotEqual(own.resolve(), default.resolve())
            self.assertTrue((own / "installer" / "BrimwaterInstaller.exe").is_file())
            with zipfile.ZipFile(own / "payloads" / "Quillmar.zip") as z:
                packed = {i.filename: z.read(i) for i in z.infolist()}
            for name, data in KIT.items():
                self.assertEqual(packed.get(name), data, name)
            for name in ("Quillmar/DOSBox.exe", "Quillmar/dosbox.conf", "Quillmar/LICENCES.txt"):
                self.assertIn(name, packed)


if __name__ == "__main__":
    unittest.main()
