"""The DLLs the built programs import.

The installer runs elevated, often from a download folder. Windows resolves a
program's static imports before any of its code runs, so each one must be a
DLL that Windows always maps from the system folder (a known DLL) or that
comes with the operating system's own loader; anything else could be planted
beside the installer. The launcher is checked for the static runtime: no
compiler runtime DLL may be needed. The emulator files the data kit carries
(DOSBox.exe, SDL.dll, SDL_net.dll) may need only Windows' own DLLs and each
other.
"""
import os
import unittest

import pefile

# The known DLLs of Windows 7, the oldest target: later versions keep them.
# GDI+ and the common controls are not among them.
KNOWN_DLLS = {"advapi32.dll", "clbcatq.dll", "comdlg32.dll", "difxapi.dll", "gdi32.dll",
              "iertutil.dll", "imagehlp.dll", "imm32.dll", "kernel32.dll", "lpk.dll",
              "msctf.dll", "msvcrt.dll", "normaliz.dll", "nsi.dll", "ole32.dll", "oleaut32.dll",
              "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shell32.dll",
              "shlwapi.dll", "urlmon.dll", "user32.dll", "usp10.dll", "wininet.dll",
              "wldap32.dll", "ws2_32.dll"}
RUNTIME_DLLS = {"libgcc_s_dw2-1.dll", "libstdc++-6.dll", "libwinpthread-1.dll"}
# What every Windows from 7 on has in its system folder.
WINDOWS_DLLS = KNOWN_DLLS | {"iphlpapi.dll", "winmm.dll", "ws2_32.dll", "wsock32.dll"}
# Each emulator file, and which of the other two it needs.
EMULATOR_FILES = {"BRIMWATER_EMULATOR": {"sdl.dll", "sdl_net.dll"},
                  "BRIMWATER_SDL_NET_DLL": {"sdl.dll"},
                  "BRIMWATER_SDL_DLL": set()}


def imports(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(
        directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
                     pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"]])
    names = {entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    delayed = {entry.dll.decode().lower()
               for entry in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])}
    return names, delayed


class Imports(unittest.TestCase):
    def test_installer_imports_only_known_dlls(self):
        names, _ = imports(os.environ["BRIMWATER_INSTALLER"])
        self.assertIn("kernel32.dll", names)
        # GDI+ is delay-loaded, by full system path before its first call
        # (installer/window.cpp).
        self.assertEqual(names - KNOWN_DLLS, set(), "imports that could be planted")

    def test_launcher_takes_direct3d_only_at_run_time(self):
        # Only the preview draws with it; the other modes must neither load
        # it nor fail to start without it.
        names, delayed = imports(os.environ["BRIMWATER_LAUNCHER"])
        self.assertIn("kernel32.dll", names)
        self.assertNotIn("d3d9.dll", names | delayed)

    def test_launcher_loads_what_only_drawing_needs_at_first_use(self):
        # Run mode decodes no picture: a static import of these would be
        # loaded and initialised at every saver start all the same.
        names, _ = imports(os.environ["BRIMWATER_LAUNCHER"])
        self.assertEqual(names & {"gdiplus.dll", "shlwapi.dll", "ole32.dll"}, set())

    def test_programs_need_no_compiler_runtime(self):
        for variable in ("BRIMWATER_INSTALLER", "BRIMWATER_LAUNCHER", *EMULATOR_FILES):
            names, _ = imports(os.environ[variable])
            self.assertEqual(names & RUNTIME_DLLS, set(), variable)

    def test_emulator_files_need_windows_and_each_other_only(self):
        for variable, ours in EMULATOR_FILES.items():
            with self.subTest(variable):
                names, delayed = imports(os.environ[variable])
                self.assertIn("kernel32.dll", names)
                self.assertEqual(names - WINDOWS_DLLS, ours)
                self.assertEqual(delayed, set())


if __name__ == "__main__":
    unittest.main()
