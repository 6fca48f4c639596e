// The security the installer gives the data folder and everything in it.
#pragma once

#include <vector>
#include <windows.h>

// What users may do with the one file whose contents are theirs to change:
// read and run it as everything else, and write its data. Writing at its end
// makes it longer, so a line can be added too; its attributes, its name, its
// descriptor and its owner stay the administrators', and it cannot be
// deleted.
const DWORD kUsersReadAndExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
const DWORD kUsersWriteContents = kUsersReadAndExecute | FILE_WRITE_DATA;

// Self-relative descriptors: owner Administrators, and an access list of its
// own that takes nothing from the folder above (protected): Administrators
// and SYSTEM full control, Users read and execute. A folder's entries are
// inherited by what is made in it; a file's are its own, and
// usersMayWrite gives Users kUsersWriteContents instead. Empty when it
// cannot be built.
std::vector<BYTE> DataFolderSecurity();
std::vector<BYTE> DataFileSecurity(bool usersMayWrite);
