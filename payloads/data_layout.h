// The data folder's layout and the names Windows keeps for devices. The
// installer creates and fills exactly these folders and passes over any
// entry with a device name in its path; tools/pack_data.py reads this file
// to refuse the same kits, so a kit that packs is a kit that installs.
// The packer reads each table between its opening line and "};", taking
// every L"..." literal in order.
#pragma once

// The one file users may write: the emulated Windows' settings file, which
// the saver's settings window rewrites in place as the user.
const wchar_t kUsersSettingsFile[] = L"PLOVERIX.INI";

// A folder below the drive root, parents first, with its parent's place in
// this list (-1 for the data folder itself) and the name of the one file in
// it whose contents users may write (null: none). Every file of the archive
// lies directly in one of them, and extraction creates no folders.
// Everything in the data folder is what the emulator shows its guest as
// drive C:, run with the rights of whichever user's saver starts: users may
// read and run all of it, at every depth, and change nothing but that one
// file's contents (no deleting, renaming or attributes of it). No folder lets
// them add, rename or remove an entry, so one user cannot plant code or a
// link for the next. What the grant is, and what everything else gets, is
// folder_security.h's.
struct DataFolderPlace {
    const wchar_t* path;
    int parent;
    const wchar_t* usersMayWrite;
};

const DataFolderPlace kDataFolders[] = {
    {L"Quillmar\\", -1, nullptr},
    {L"Quillmar\\WINDOWS\\", 0, kUsersSettingsFile},
    {L"Quillmar\\WINDOWS\\SYSTEM\\", 1, nullptr},
    {L"Quillmar\\WINDOWS\\TEMP\\", 1, nullptr},
    {L"Quillmar\\MORVEN\\", 0, nullptr},
    {L"Quillmar\\MORVEN\\PLOVERIX\\", 4, nullptr},
};
const int kDataFolderCount = int(sizeof(kDataFolders) / sizeof(kDataFolders[0]));

// Names that Windows resolves to a device in any folder, in upper case. A
// path component names one when the part before its first dot, trailing
// blanks dropped and ASCII letters upper-cased, is one of these. COM and LPT
// count with the digits 0 to 9 and the superscripts one to three.
// clang-format off
const wchar_t* const kDeviceNames[] = {
    L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$",
    L"COM0", L"COM1", L"COM2", L"COM3", L"COM4", L"COM5", L"COM6", L"COM7", L"COM8", L"COM9",
    L"COM\u00B9", L"COM\u00B2", L"COM\u00B3",
    L"LPT0", L"LPT1", L"LPT2", L"LPT3", L"LPT4", L"LPT5", L"LPT6", L"LPT7", L"LPT8", L"LPT9",
    L"LPT\u00B9", L"LPT\u00B2", L"LPT\u00B3",
};
// clang-format on
