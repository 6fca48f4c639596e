#include "shellpaths.h"

#include "system_functions.h"

#include <windows.h>
#include <shlobj.h>

std::wstring UserProfileFolder() {
    PIDLIST_ABSOLUTE list = nullptr;
    if (FAILED(SHGetFolderLocation(nullptr, CSIDL_PROFILE, nullptr, 0, &list)) || !list) return L"";
    wchar_t path[MAX_PATH] = {};
    BOOL ok = SHGetPathFromIDListW(list, path);
    ILFree(list); // the shell's own release, which needs no COM
    if (!ok) return L"";
    std::wstring folder = path;
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

// A count beyond the end gives the whole text, so a short or empty profile path passes through
// unharmed.
std::wstring LeftCharacters(const std::wstring& text, size_t count) {
    return text.substr(0, count);
}

std::wstring ProfileDriveRoot() { return LeftCharacters(UserProfileFolder(), 3); }

bool IsDriveRoot(const std::wstring& text) {
    return text.size() == 3 &&
           ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z')) &&
           text[1] == L':' && text[2] == L'\\';
}

std::wstring DataFolderOn(const std::wstring& driveRoot) {
    return IsDriveRoot(driveRoot) ? driveRoot + L"Quillmar\\" : std::wstring();
}

std::wstring TemporaryFolder() {
    wchar_t shortPath[MAX_PATH + 1] = {};
    DWORD length = GetTempPathW(MAX_PATH + 1, shortPath);
    // When the buffer is too small the call returns the size it needs, so a length above MAX_PATH
    // is a failure as well.
    if (length == 0 || length > MAX_PATH) return L"";
    const auto toLong = Kernel32().GetLongPathNameW;
    if (!toLong) return shortPath;
    wchar_t longPath[MAX_PATH + 1] = {};
    length = toLong(shortPath, longPath, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) return L"";
    std::wstring folder = longPath;
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}
