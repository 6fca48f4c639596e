// Small folder trees for the deletion tests: built from a table of items,
// read back afterwards, and wiped without ever going through a link.
//
// Wine 8 makes neither junctions nor directory symbolic links, but it shows a
// Unix symlink inside the prefix as a folder reparse point. Under Wine the
// links are therefore made and removed from the Unix side (unix_side.h).
#pragma once

#include "scope_exit.h"
#include "temp_folder.h"
#include "unix_side.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <windows.h>

enum class Item {
    Folder,
    File,
    ReadOnlyFile,
    HiddenFile,
    SystemFile,
    HiddenFolder,
    OpenFile,          // held open with no sharing while the deletion runs
    LinkToTarget,      // a folder link to the fixture's target folder
    LinkToEmptyTarget, // a folder link to the target's empty subfolder "empty"
    FileLinkToTarget,  // a file link to the target's file "keep.txt"
    FileLinkTo,        // a file link to the file at the item's target, made first
};

// A file whose path is a leading part of every path in the folder (C:\Quill
// for C:\Quillmar\): a comparison of leading parts would take it for any.
inline std::wstring LeadingPartOf(const std::wstring& folder) {
    return folder.substr(0, folder.find_last_not_of(L'\\') - 2);
}

struct TreeItem {
    std::wstring path; // relative to the tree, no trailing backslash
    Item kind;
    std::wstring target = L""; // FileLinkTo's target, a whole path
};

inline bool IsLinkItem(Item kind) {
    return kind == Item::LinkToTarget || kind == Item::LinkToEmptyTarget ||
           kind == Item::FileLinkToTarget || kind == Item::FileLinkTo;
}

// The \\?\ form of an absolute path, so that fixtures reach beyond MAX_PATH.
inline std::wstring Whole(const std::wstring& path) {
    return path.compare(0, 4, L"\\\\?\\") == 0 ? path : L"\\\\?\\" + path;
}

inline std::wstring NoTrailingBackslash(const std::wstring& path) {
    return !path.empty() && path.back() == L'\\' ? path.substr(0, path.size() - 1) : path;
}

// Folder names of 60 characters, `levels` deep, and a file of `last` kind
// at the bottom: with a temporary folder in front, well over MAX_PATH.
inline std::vector<TreeItem> LongChain(wchar_t letter, int levels, Item last) {
    std::vector<TreeItem> items;
    std::wstring path;
    for (int i = 0; i < levels; ++i) {
        path += (i ? L"\\" : L"") + std::wstring(60, wchar_t(letter + i));
        items.push_back({path, Item::Folder});
    }
    items.push_back({path + L"\\end.txt", last});
    return items;
}

inline DWORD AttributesOf(const std::wstring& path) {
    return GetFileAttributesW(Whole(NoTrailingBackslash(path)).c_str());
}

inline bool IsLinkAt(const std::wstring& path) {
    const DWORD a = AttributesOf(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) &&
           (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

inline bool NothingAt(const std::wstring& path) {
    return AttributesOf(path) == INVALID_FILE_ATTRIBUTES;
}

// Makes a folder link at `link` pointing to the folder `target`.
inline bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
    const std::wstring at = NoTrailingBackslash(link);
    if (UnixPath(at).empty())
        return CreateSymbolicLinkW(at.c_str(), NoTrailingBackslash(target).c_str(),
                                   SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* unprivileged */) != 0;
    return MakeUnixLink(at, target) && IsLinkAt(at);
}

// Removes the link itself; its target is left alone.
inline bool RemoveFolderLink(const std::wstring& link) {
    const std::wstring at = NoTrailingBackslash(link);
    if (UnixPath(at).empty()) return RemoveDirectoryW(at.c_str()) != 0;
    return RemoveFromUnixSide(at);
}

// Builds the items below `tree` (an existing folder ending in a backslash) in
// table order; open files stay open until Release or the end of the fixture.
struct TreeFixture {
    std::vector<HANDLE> openFiles;

    bool Build(const std::wstring& tree, const std::vector<TreeItem>& items,
               const std::wstring& linkTarget) {
        for (const TreeItem& item : items) {
            const std::wstring path = Whole(tree + item.path);
            bool made = true;
            switch (item.kind) {
            case Item::Folder:
            case Item::HiddenFolder:
                made = CreateDirectoryW(path.c_str(), nullptr) != 0;
                if (made && item.kind == Item::HiddenFolder)
                    made = SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN) != 0;
                break;
            case Item::LinkToTarget:
                made = MakeFolderLink(tree + item.path, linkTarget);
                break;
            case Item::LinkToEmptyTarget:
                made = MakeFolderLink(tree + item.path, linkTarget + L"empty");
                break;
            case Item::FileLinkToTarget:
                made = MakeUnixLink(tree + item.path, linkTarget + L"keep.txt");
                break;
            case Item::FileLinkTo:
                made = (AttributesOf(item.target) != INVALID_FILE_ATTRIBUTES ||
                        MakeFile(Whole(item.target), Item::File)) &&
                       MakeUnixLink(tree + item.path, item.target);
                break;
            default:
                made = MakeFile(path, item.kind);
                break;
            }
            if (!made) return false;
        }
        return true;
    }

    void Release() {
        for (HANDLE file : openFiles)
            CloseHandle(file);
        openFiles.clear();
    }
    ~TreeFixture() { Release(); }

  private:
    bool MakeFile(const std::wstring& path, Item kind) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        DWORD written = 0;
        WriteFile(file, path.data(), DWORD(path.size() * sizeof(wchar_t)), &written, nullptr);
        if (kind == Item::OpenFile) {
            openFiles.push_back(file);
            return true;
        }
        CloseHandle(file);
        const DWORD attributes = kind == Item::ReadOnlyFile ? FILE_ATTRIBUTE_READONLY
                                 : kind == Item::HiddenFile ? FILE_ATTRIBUTE_HIDDEN
                                 : kind == Item::SystemFile ? FILE_ATTRIBUTE_SYSTEM
                                                            : FILE_ATTRIBUTE_NORMAL;
        return SetFileAttributesW(path.c_str(), attributes) != 0;
    }
};

// The bytes of every FileLinkTo item's target.
inline std::map<std::wstring, std::string> LinkedFiles(const std::vector<TreeItem>& items) {
    std::map<std::wstring, std::string> bytes;
    for (const TreeItem& item : items)
        if (item.kind == Item::FileLinkTo) bytes[item.target] = ReadBytes(item.target);
    return bytes;
}

// Everything below `folder` (ending in a backslash) as paths relative to it,
// folders ending in a backslash. Links are listed, never entered.
inline void CollectTree(const std::wstring& folder, const std::wstring& prefix,
                        std::set<std::wstring>& out) {
    WIN32_FIND_DATAW entry;
    HANDLE listing = FindFirstFileW(Whole(folder + L"*").c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out.insert(prefix + name + L"\\");
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                CollectTree(folder + name + L"\\", prefix + name + L"\\", out);
        } else {
            out.insert(prefix + name);
        }
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
}

inline std::set<std::wstring> TreeContents(const std::wstring& folder) {
    std::set<std::wstring> out;
    CollectTree(folder, L"", out);
    return out;
}

// Removes `folder` with everything in it, read-only files and links
// included; a link is removed as a link, its target left alone.
inline void WipeTree(const std::wstring& folder) {
    if (IsLinkAt(folder)) {
        RemoveFolderLink(folder);
        return;
    }
    const std::wstring dir = folder.back() == L'\\' ? folder : folder + L"\\";
    WIN32_FIND_DATAW entry;
    HANDLE listing = FindFirstFileW(Whole(dir + L"*").c_str(), &entry);
    if (listing != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = dir + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                WipeTree(path);
            } else {
                SetFileAttributesW(Whole(path).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(Whole(path).c_str());
            }
        } while (FindNextFileW(listing, &entry));
        FindClose(listing);
    }
    SetFileAttributesW(Whole(dir).c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(Whole(dir).c_str());
}
