#include "folders.h"

#include <map>
#include <windows.h>

namespace {
std::map<int, HANDLE> g_listings;
}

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

bool IsReparsePointAt(const std::wstring& path) {
    // Asked without a trailing separator, which could mean the link's target.
    const size_t end = path.find_last_not_of(L"\\/");
    if (end == std::wstring::npos) return false;
    const DWORD attributes = GetFileAttributesW(path.substr(0, end + 1).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}
