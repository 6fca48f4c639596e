#include "folders.h"

#include <map>
#include <windows.h>

namespace {
std::map<int, HANDLE> g_listings;
std::map<int, HANDLE> g_holds;

// Without a trailing separator, which could mean a link's target; a drive
// root keeps it ("C:" is a current folder).
std::wstring WithoutTrailingSeparators(const std::wstring& path) {
    const size_t end = path.find_last_not_of(L"\\/");
    if (end == std::wstring::npos) return std::wstring();
    return path.substr(0, path[end] == L':' ? end + 2 : end + 1);
}

// Reading access is asked for on purpose: an open for attributes only takes
// part in no sharing check, and so would not keep anybody from renaming.
HANDLE OpenFolderWithoutDeleteSharing(const std::wstring& path) {
    return CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// A real folder, asked of the open handle and, the folder being held, of
// its name, which now cannot lead anywhere else: some file systems (Wine's
// Unix links) open a link's target despite the flag and report the link
// only by name.
bool IsHeldPlainFolder(HANDLE handle, const std::wstring& path) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    const DWORD named = GetFileAttributesW(path.c_str());
    for (const DWORD attributes : {info.dwFileAttributes, named})
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return false;
    return true;
}
} // namespace

bool ExamineFolder(int number, const std::wstring& folder, const std::wstring& pattern) {
    FinishFolder(number);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        // An existing folder with nothing matching still counts as examined.
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    g_listings[number] = find;
    return true;
}

void FinishFolder(int number) {
    auto it = g_listings.find(number);
    if (it == g_listings.end()) return;
    FindClose(it->second);
    g_listings.erase(it);
}

bool CreateFolder(const std::wstring& path) {
    const size_t end = path.find_last_not_of(L"\\/ ");
    if (end == std::wstring::npos) return false;
    return CreateDirectoryW(path.substr(0, end + 1).c_str(), nullptr) != FALSE;
}

bool HoldFolder(int number, const std::wstring& path) {
    ReleaseFolder(number);
    const std::wstring itself = WithoutTrailingSeparators(path);
    if (itself.empty()) return false;
    HANDLE folder = OpenFolderWithoutDeleteSharing(itself);
    if (folder == INVALID_HANDLE_VALUE) return false;
    if (!IsHeldPlainFolder(folder, itself)) {
        CloseHandle(folder);
        return false;
    }
    g_holds[number] = folder;
    return true;
}

void ReleaseFolder(int number) {
    auto it = g_holds.find(number);
    if (it == g_holds.end()) return;
    CloseHandle(it->second);
    g_holds.erase(it);
}
