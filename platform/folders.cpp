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
