#include "folder_tree.h"

#include "file_handles.h"
#include "folders.h"

#include <cwctype>
#include <winternl.h>

namespace {
// Win32's wildcards, without regard to case; "*.*" matches every name, also
// one without a dot, as FindFirstFileW has it.
bool NameMatches(const wchar_t* name, const wchar_t* pattern) {
    if (wcscmp(pattern, L"*.*") == 0 || wcscmp(pattern, L"*") == 0) return true;
    for (; *pattern; ++pattern, ++name) {
        if (*pattern == L'*') {
            for (const wchar_t* rest = name;; ++rest) {
                if (NameMatches(rest, pattern + 1)) return true;
                if (!*rest) return false;
            }
        }
        if (!*name || (*pattern != L'?' && towupper(*pattern) != towupper(*name))) return false;
    }
    return !*name;
}

// Removes the link named in folder as a link: opened itself, and deleted
// only when its handle leads to where it stands, so that a file system that
// opens a link's target despite the flag (Wine's Unix links) keeps both.
bool RemoveLinkIn(const HeldFolder& folder, const std::wstring& name) {
    ScopedHandle link;
    return OpenInFolder(link, folder.handle.Get(), name, DELETE | FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, 0) &&
           FinalPathIs(link.Get(), PathInside(folder.path, name)) && DeleteByHandle(link.Get());
}

// Deletes the file named in folder through a handle on the very file that
// was checked; a file that stays (read-only, in use) is no error here.
void DeleteFileIn(const HeldFolder& folder, const std::wstring& name, bool clearAttributes) {
    ScopedHandle file;
    const DWORD access =
        DELETE | FILE_READ_ATTRIBUTES | (clearAttributes ? FILE_WRITE_ATTRIBUTES : 0);
    if (!OpenInFolder(file, folder.handle.Get(), name, access,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                      FILE_NON_DIRECTORY_FILE) ||
        !FinalPathIs(file.Get(), PathInside(folder.path, name)))
        return;
    if (FileCheckedHook) FileCheckedHook(PathInside(folder.path, name));
    if (clearAttributes) MakeNormalByHandle(file.Get());
    DeleteByHandle(file.Get());
}

// Deletes what the held folder lists and matches pattern, and then the
// folder itself. The listing's own word on each entry is final: a linked
// entry is removed as a link, never opened as a folder nor listed. True when
// the folder is marked for deletion; it goes as the hold closes.
bool DeleteHeldTree(HeldFolder& folder, const std::wstring& pattern, bool recursive,
                    bool clearAttributes) {
    std::vector<FolderEntry> entries;
    if (!ListHeldFolder(folder.handle.Get(), entries)) return false;
    for (const FolderEntry& entry : entries) {
        if (!NameMatches(entry.name.c_str(), pattern.c_str())) continue;
        if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            if (recursive || !(entry.attributes & FILE_ATTRIBUTE_DIRECTORY))
                RemoveLinkIn(folder, entry.name); // what it points to is not ours
        } else if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            HeldFolder below;
            if (recursive && HoldFolderIn(below, folder, entry.name, false, true))
                DeleteHeldTree(below, pattern, recursive, clearAttributes);
        } else {
            DeleteFileIn(folder, entry.name, clearAttributes);
        }
    }
    return DeleteByHandle(folder.handle.Get());
}
} // namespace

void (*FileCheckedHook)(const std::wstring& path) = nullptr;

bool FolderStandsAt(const std::wstring& folder) {
    ScopedHandle held;
    DWORD attributes = 0;
    const std::wstring itself = ItselfAt(folder);
    return !itself.empty() &&
           OpenItself(held, itself, FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING) &&
           AttributesOf(held.Get(), attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DeleteFolderTree(const std::wstring& folder, const std::wstring& pattern, bool recursive,
                      bool clearAttributes) {
    if (folder.empty()) return false;
    HeldFolder held;
    if (!HoldFolderAt(held, folder, true)) {
        // A link standing at folder itself goes as a link, when it can.
        ScopedHandle link;
        const std::wstring path = ComparablePath(folder);
        return !path.empty() &&
               OpenItself(link, path, DELETE | FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING) &&
               IsLinkHandle(link.Get()) && FinalPathIs(link.Get(), path) &&
               DeleteByHandle(link.Get());
    }
    if (!DeleteHeldTree(held, pattern, recursive, clearAttributes)) return false;
    held.handle.Reset();
    return !FolderStandsAt(folder);
}
