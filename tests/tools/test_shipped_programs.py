"""The shipped programs as files: stripped, with a true PE checksum, and
holding nothing of the day or the folder they were built in.

BRIMWATER_INSTALLER and BRIMWATER_LAUNCHER name the installer and the saver
it carries; BRIMWATER_EMULATOR, BRIMWATER_SDL_DLL and BRIMWATER_SDL_NET_DLL the
emulator files the data kit carries, built from their sources, which are only
stripped (their checksum field stays as their own link left it).
"""
import os
import unittest
from pathlib import Path

import pefile

ROOT = Path(__file__).resolve().parents[2]

PROGRAMS = ("BRIMWATER_INSTALLER", "BRIMWATER_LAUNCHER")
EMULATOR_FILES = ("BRIMWATER_EMULATOR", "BRIMWATER_SDL_DLL", "BRIMWATER_SDL_NET_DLL")


def load(variable):
    return pefile.PE(os.environ[variable], fast_load=True)


class ShippedPrograms(unittest.TestCase):
    def test_checksum_field_holds_the_recomputed_checksum(self):
        for variable in PROGRAMS:
            with self.subTest(variable):
                pe = load(variable)
                self.assertNotEqual(pe.OPTIONAL_HEADER.CheckSum, 0)
                self.assertEqual(pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum())

    def test_no_symbol_table_debug_section_or_trailing_bytes(self):
        for variable in PROGRAMS + EMULATOR_FILES:
            with self.subTest(variable):
                pe = load(variable)
                self.assertEqual(pe.FILE_HEADER.PointerToSymbolTable, 0)
                self.assertEqual(pe.FILE_HEADER.NumberOfSymbols, 0)
                # A name of the form "/4" refers into a COFF string table.
                names = [s.Name.rstrip(b"\0").decode("ascii", "replace") for s in pe.sections]
                self.assertEqual([n for n in names if n.startswith((".debug", "/"))], [], names)
                debug = pe.OPTIONAL_HEADER.DATA_DIRECTORY[
                    pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DEBUG"]]
                self.assertEqual(debug.Size, 0)
                # Nothing follows the last section but a signature, if any.
                end = max(s.PointerToRawData + s.SizeOfRawData for s in pe.sections)
                security = pe.OPTIONAL_HEADER.DATA_DIRECTORY[
                    pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
                size = os.path.getsize(os.environ[variable])
                self.assertEqual(size, security.VirtualAddress + security.Size
                                 if security.Size else end)
                if security.Size:
                    self.assertEqual(security.VirtualAddress, end)

    def test_no_link_time_and_no_build_path(self):
        # The rest of what makes a build reproducible needs two builds to
        # show (scripts/check-reproducible.sh); these two show in one.
        build = Path(os.environ["BRIMWATER_INSTALLER"]).resolve().parents[1]
        paths = [str(p).encode(codec) for p in (ROOT, build) for codec in ("utf-8", "utf-16-le")]
        for variable in PROGRAMS + EMULATOR_FILES:
            with self.subTest(variable):
                self.assertEqual(load(variable).FILE_HEADER.TimeDateStamp, 0)
                with open(os.environ[variable], "rb") as f:
                    data = f.read()
                self.assertEqual([p for p in paths if p in data], [])



if __name__ == "__main__":
    unittest.main()
