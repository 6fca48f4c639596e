// The data folder's layout and the names Windows keeps for devices. The
// installer creates and fills exactly these folders and passes over any
// entry with a device name in its path; tools/pack_data.py reads this file
// to refuse the same kits, so a kit that packs is a kit that installs.
// The packer reads each table between its opening line and "};", taking
// every L"..." literal in order.
#pragma once

// A folder below the drive root, parents first, with its parent's place in
// this list (-1 for the data folder itself) and whether users may change what
// it holds. Every file of the archive lies directly in one of them, and
// extraction creates no folders. Only the emulated Windows, whose settings
// file the saver's settings window rewrites as the user, is theirs to change;
// what runs on Windows itself lies in the data folder, which only
// administrators may change.
struct DataFolderPlace {
    const wchar_t* path;
    int parent;
    bool usersMayChange;
};

const DataFolderPlace kDataFolders[] = {
    {L"Quillmar\\", -1, false},
    {L"Quillmar\\WINDOWS\\", 0, true},
    {L"Quillmar\\WINDOWS\\SYSTEM\\", 1, true},
    {L"Quillmar\\WINDOWS\\TEMP\\", 1, true},
    {L"Quillmar\\MORVEN\\", 0, false},
    {L"Quillmar\\MORVEN\\PLOVERIX\\", 4, false},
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
