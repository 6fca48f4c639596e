// What any user may leave in a data folder before the administrator
// installs, for the tests of the install over it, in-process and with the
// real installer.
#pragma once

#include "tree_fixture.h"

#include <vector>

// A data folder as any user could have left it before the administrator
// installs: files the kit does not carry and files it does, with other bytes
// and every attribute, a folder named like a DLL the emulator loads, a
// redirection folder for its DLLs, a batch file beside the kit's program,
// and a tree below a folder of the kit's.
inline const std::vector<TreeItem> kHostileTree = {
    {L"notes.txt", Item::File},
    {L"SDL.dll", Item::File},
    {L"opengl32.dll", Item::HiddenFile},
    {L"winmm.dll", Item::Folder},
    {L"winmm.dll\\inside.txt", Item::File},
    {L"DOSBox.exe.local", Item::Folder},
    {L"DOSBox.exe.local\\SDL.dll", Item::File},
    {L"WINDOWS", Item::Folder},
    {L"WINDOWS\\WIN.COM", Item::ReadOnlyFile},
    {L"WINDOWS\\WIN.BAT", Item::File},
    {L"WINDOWS\\SYSTEM", Item::Folder},
    {L"WINDOWS\\SYSTEM\\386SPART.PAR", Item::SystemFile},
    {L"WINDOWS\\TEMP", Item::HiddenFolder},
    {L"WINDOWS\\TEMP\\~WRS0001.TMP", Item::HiddenFile},
    {L"a", Item::Folder},
    {L"a\\b", Item::Folder},
    {L"a\\b\\c", Item::Folder},
    {L"a\\b\\c\\d", Item::Folder},
    {L"a\\b\\c\\d\\deep.txt", Item::ReadOnlyFile},
};
// Links to the outside folder at depths 1, 2 and 5.
inline const std::vector<TreeItem> kLinks = {
    {L"link", Item::LinkToTarget},
    {L"WINDOWS\\V", Item::LinkToTarget},
    {L"a\\b\\c\\d\\link", Item::LinkToTarget},
};
