#include "folder_tree.h"

#include <cwchar>
#include <windows.h>

namespace {
// Plain paths reach Win32 only below MAX_PATH (folders a dozen fewer); longer
// ones go in the \\?\ form. Win32 passes that form on unparsed, so it is
// built from the full path, which has "." and ".." resolved and forward
// slashes turned into backslashes.
const size_t kPlainPathLimit = MAX_PATH - 12;
const wchar_t kExtendedPrefix[] = L"\\\\?\\";
const wchar_t kExtendedUncPrefix[] = L"\\\\?\\UNC\\";

bool StartsWith(const std::wstring& text, const wchar_t* head) {
    return text.compare(0, wcslen(head), head) == 0;
}

std::wstring FullPath(const std::wstring& path) {
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return std::wstring();
    std::wstring full(size, L'\0');
    size = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
    if (size == 0 || size >= full.size()) return std::wstring();
    full.resize(size);
    return full;
}

// The path to hand to Win32: as it is when short, else whole in the long
// (\\?\) form. When even the full path cannot be had, the long plain path goes on
// and the call fails; nothing is ever done at a shortened path.
std::wstring CallablePath(const std::wstring& path) {
    if (path.size() < kPlainPathLimit || StartsWith(path, kExtendedPrefix)) return path;
    const std::wstring full = FullPath(path);
    if (full.empty() || StartsWith(full, L"\\\\.\\")) return path;
    if (StartsWith(full, L"\\\\")) return kExtendedUncPrefix + full.substr(2);
    return kExtendedPrefix + full;
}

// A folder named without its trailing backslash is asked about as itself, so
// a link is not followed; a drive root keeps it ("C:" is a current folder).
std::wstring WithoutTrailingBackslash(const std::wstring& folder) {
    const size_t n = folder.size();
    if (n > 1 && folder[n - 1] == L'\\' && folder[n - 2] != L':') return folder.substr(0, n - 1);
    return folder;
}

bool IsFolder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFolderLink(DWORD attributes) {
    return IsFolder(attributes) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

DWORD AttributesAt(const std::wstring& path) {
    return GetFileAttributesW(CallablePath(path).c_str());
}

bool DeleteOneFile(const std::wstring& path) {
    return DeleteFileW(CallablePath(path).c_str()) != 0;
}

bool MakeFileNormal(const std::wstring& path) {
    return SetFileAttributesW(CallablePath(path).c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
}

// RemoveDirectoryW removes an empty folder, or a link as a link.
bool RemoveFolder(const std::wstring& folder) {
    return RemoveDirectoryW(CallablePath(folder).c_str()) != 0;
}

// folder ends in a backslash and is not itself a link.
bool DeleteTreeBelow(const std::wstring& folder, const std::wstring& pattern, bool recursive,
                     bool clearAttributes) {
    WIN32_FIND_DATAW entry;
    HANDLE listing = FindFirstFileW(CallablePath(folder + pattern).c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) return false;
    do {
        const std::wstring name = entry.cFileName;
        const std::wstring path = folder + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (name == L"." || name == L".." || !recursive) continue;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                RemoveFolder(path); // what it points to is not ours
            else
                DeleteTreeBelow(path + L"\\", pattern, recursive, clearAttributes);
        } else {
            if (clearAttributes) MakeFileNormal(path);
            DeleteOneFile(path); // one that stays keeps its folders, and the rest goes on
        }
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
    return RemoveFolder(folder);
}
} // namespace

bool FolderStandsAt(const std::wstring& folder) {
    return IsFolder(AttributesAt(WithoutTrailingBackslash(folder)));
}

bool DeleteFolderTree(const std::wstring& folder, const std::wstring& pattern, bool recursive,
                      bool clearAttributes) {
    if (folder.empty()) return false;
    const std::wstring itself = WithoutTrailingBackslash(folder);
    if (IsFolderLink(AttributesAt(itself))) return RemoveFolder(itself);
    const std::wstring withBackslash = folder.back() == L'\\' ? folder : folder + L"\\";
    return DeleteTreeBelow(withBackslash, pattern, recursive, clearAttributes);
}
