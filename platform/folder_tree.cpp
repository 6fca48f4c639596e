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

bool IsLink(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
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

// Opens what stands at folder (no trailing backslash) itself, a link not
// followed, so that it cannot be renamed, deleted or replaced while open:
// delete sharing is withheld, and listing access is asked for because an
// open for attributes only would keep nobody out.
HANDLE HoldFolder(const std::wstring& folder) {
    return CreateFileW(CallablePath(folder).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

enum class Held { Folder, Link, Other };

// What the held handle is, asked of the handle and, now that the name cannot
// lead anywhere else, of the name as well: some file systems (Wine's Unix
// links) open a link's target despite the flag and report the link only by
// name.
Held WhatIsHeld(HANDLE held, const std::wstring& folder) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(held, &info)) return Held::Other;
    const DWORD named = AttributesAt(folder);
    if (IsLink(info.dwFileAttributes) || IsLink(named)) return Held::Link;
    return IsFolder(info.dwFileAttributes) && IsFolder(named) ? Held::Folder : Held::Other;
}

bool DeleteTreeAt(const std::wstring& path, const std::wstring& pattern, bool recursive,
                  bool clearAttributes);

// Deletes what folder + pattern lists, and then folder itself (which ends in
// a backslash and is held). The hold ends just before the folder's own
// removal, which it would prevent; a link put there in between is removed
// as a link.
bool DeleteHeldTree(HANDLE held, const std::wstring& folder, const std::wstring& pattern,
                    bool recursive, bool clearAttributes) {
    WIN32_FIND_DATAW entry;
    HANDLE listing = FindFirstFileW(CallablePath(folder + pattern).c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) {
        CloseHandle(held);
        return false;
    }
    do {
        const std::wstring name = entry.cFileName;
        const std::wstring path = folder + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (name == L"." || name == L".." || !recursive) continue;
            // Asked about again once held: it may have changed since it was listed.
            DeleteTreeAt(path, pattern, recursive, clearAttributes);
        } else {
            if (clearAttributes) MakeFileNormal(path);
            DeleteOneFile(path); // one that stays keeps its folders, and the rest goes on
        }
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
    CloseHandle(held);
    return RemoveFolder(folder);
}

// Holds what stands at path (no trailing backslash but for a drive root):
// a folder is deleted while held, a link is removed as a link and never
// listed. False when nothing can be held there or it is no folder; nothing
// is deleted then.
bool DeleteTreeAt(const std::wstring& path, const std::wstring& pattern, bool recursive,
                  bool clearAttributes) {
    HANDLE held = HoldFolder(path);
    if (held == INVALID_HANDLE_VALUE) return false;
    switch (WhatIsHeld(held, path)) {
    case Held::Folder:
        return DeleteHeldTree(held, path.back() == L'\\' ? path : path + L"\\", pattern, recursive,
                              clearAttributes);
    case Held::Link:
        CloseHandle(held);
        return RemoveFolder(path); // what it points to is not ours
    case Held::Other:
        break;
    }
    CloseHandle(held);
    return false;
}
} // namespace

bool FolderStandsAt(const std::wstring& folder) {
    return IsFolder(AttributesAt(WithoutTrailingBackslash(folder)));
}

bool DeleteFolderTree(const std::wstring& folder, const std::wstring& pattern, bool recursive,
                      bool clearAttributes) {
    if (folder.empty()) return false;
    return DeleteTreeAt(WithoutTrailingBackslash(folder), pattern, recursive, clearAttributes);
}
