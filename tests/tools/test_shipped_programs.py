"""The shipped programs as files: stripped, and with a true PE checksum.

BRIMWATER_INSTALLER and BRIMWATER_LAUNCHER name the installer and the saver
it carries; BRIMWATER_EMULATOR, BRIMWATER_SDL_DLL and BRIMWATER_SDL_NET_DLL the
emulator files the data kit carries, built from their sources, which are only
stripped (their checksum field stays as their own link left it).
"""
import os
import unittest

import pefile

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


if __name__ == "__main__":
    unittest.main()
