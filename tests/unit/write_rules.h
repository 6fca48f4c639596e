// What this system's file rules allow, for tests whose fixtures rely on them.
#pragma once

#include <string>
#include <windows.h>

// Whether a read-only file refuses to be opened for writing, as on Windows.
// Wine run as root does not: it keeps the attribute as missing Unix write
// bits, which root's opens pass. (Deleting one is refused either way.)
inline bool ReadOnlyFilesRefuseWriters() {
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, folder);
    const std::wstring path =
        std::wstring(folder) + L"bw-readonly-probe-" + std::to_wstring(GetCurrentProcessId());
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_READONLY, nullptr);
    if (file == INVALID_HANDLE_VALUE) return true;
    CloseHandle(file);
    file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const bool refused = file == INVALID_HANDLE_VALUE;
    if (!refused) CloseHandle(file);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
    return refused;
}
