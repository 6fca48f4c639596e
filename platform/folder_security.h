// The security the installer gives the data folders it makes and holds.
#pragma once

#include <vector>
#include <windows.h>

// A self-relative descriptor: owner Administrators, and an access list of
// its own that takes nothing from the folder above (protected): Administrators
// and SYSTEM full control, Users read and execute, or modify where
// usersMayChange, each inherited by everything below. Empty when it cannot
// be built.
std::vector<BYTE> DataFolderSecurity(bool usersMayChange);
