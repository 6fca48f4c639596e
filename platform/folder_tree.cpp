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

// One folder of the tree being deleted, held, with what it listed and how
// far through that the walk has come.
struct TreeLevel {
    HeldFolder folder; // its path is kept for the top and for a folder moved up
    std::wstring name; // its name in the folder it stands in
    std::vector<FolderEntry> entries;
    size_t next = 0;
};

// Below this many levels a folder is moved up into the top folder before it
// is worked through. Under Wine every open costs in proportion to the square
// of its depth (the path opened is resolved whole), so a chain thousands of
// levels deep would take minutes; moved up, nothing is ever opened deeper
// than this. A tree that stays (something in it could not be deleted) keeps
// its shape down to this depth.
const size_t kDeepestLevel = 64;

// The path of the deepest level, put together from the nearest level whose
// path is kept and the names below it: asked for only where a final path is
// checked, so a deep tree keeps no path per level.
std::wstring PathOfLevel(const std::vector<TreeLevel>& levels) {
    size_t known = levels.size() - 1;
    while (levels[known].folder.path.empty())
        --known;
    std::wstring path = levels[known].folder.path;
    for (size_t i = known + 1; i < levels.size(); ++i)
        path = PathInside(path, levels[i].name);
    return path;
}

// Moves the held level into the top folder under a name of its own; it
// stays where it is when that fails.
void MoveUpToTop(TreeLevel& level, const HeldFolder& top, int& moved) {
    for (int tries = 0; tries < 100; ++tries) {
        const std::wstring name = L"~deep" + std::to_wstring(++moved);
        if (MoveIntoFolder(level.folder.handle.Get(), top.handle.Get(), name)) {
            level.name = name;
            level.folder.path = PathInside(top.path, name);
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) return;
    }
}

// Removes the link named in folder as a link: opened itself, and deleted
// only when its handle leads to where it stands, so that a file system that
// opens a link's target despite the flag (Wine's Unix links) keeps both.
bool RemoveLinkIn(const HeldFolder& folder, const std::wstring& folderPath,
                  const std::wstring& name) {
    ScopedHandle link;
    return OpenInFolder(link, folder.handle.Get(), name, DELETE | FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, 0) &&
           FinalPathIs(link.Get(), PathInside(folderPath, name)) && DeleteByHandle(link.Get());
}

// Deletes the file named in folder through a handle on the very file that
// was checked; a file that stays (read-only, in use) is no error here. Its
// final path is checked: through a handle, a Unix link to a file looks
// under Wine just like the file it leads to.
void DeleteFileIn(const HeldFolder& folder, const std::wstring& folderPath,
                  const std::wstring& name, bool clearAttributes) {
    ScopedHandle file;
    const DWORD access =
        DELETE | FILE_READ_ATTRIBUTES | (clearAttributes ? FILE_WRITE_ATTRIBUTES : 0);
    const std::wstring path = PathInside(folderPath, name);
    if (!OpenInFolder(file, folder.handle.Get(), name, access,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                      FILE_NON_DIRECTORY_FILE) ||
        !FinalPathIs(file.Get(), path))
        return;
    if (FileCheckedHook) FileCheckedHook(path);
    if (clearAttributes) MakeNormalByHandle(file.Get());
    DeleteByHandle(file.Get());
}

// Holds the subfolder the entry names inside the held parent, checked by
// handle against the listing: a plain folder with the number the listing
// gave, so it is the very folder listed and nothing swapped in since (a link
// followed despite the flag leads to another number). Neither its path nor
// its final path is asked for, whose cost grows with the depth.
bool HoldListedSubfolder(HeldFolder& held, const HeldFolder& parent, const FolderEntry& entry) {
    int64_t number = 0;
    if (!OpenInFolder(held.handle, parent.handle.Get(), entry.name,
                      FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | DELETE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN, FILE_DIRECTORY_FILE) ||
        !IsPlainFolder(held.handle.Get()) || !FileNumberOf(held.handle.Get(), number) ||
        number != entry.number) {
        held.handle.Reset();
        return false;
    }
    return true;
}

// Deletes what the held folder lists and matches pattern, and then the
// folder itself, depth first, one level of `levels` per folder being worked
// through (no recursion: a chain may be as deep as a user cares to make it,
// and each folder costs the same however deep it lies).
// The listing's own word on each entry is final: a linked entry is removed as
// a link, never opened as a folder nor listed. True when the top folder was
// listed and, with deleteTop, is marked for deletion; it goes as the hold
// closes.
bool DeleteHeldTree(HeldFolder& top, const std::wstring& pattern, bool recursive,
                    bool clearAttributes, bool deleteTop) {
    std::vector<TreeLevel> levels(1);
    levels[0].folder = std::move(top);
    int moved = 0;
    const bool listed = ListHeldFolder(levels[0].folder.handle.Get(), levels[0].entries);
    for (; listed;) {
        TreeLevel& level = levels.back();
        if (level.next == level.entries.size()) {
            if (levels.size() == 1) break;
            DeleteByHandle(level.folder.handle.Get());
            levels.pop_back(); // closing the hold removes the folder
            continue;
        }
        const FolderEntry& entry = level.entries[level.next++];
        if (!NameMatches(entry.name.c_str(), pattern.c_str())) continue;
        if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            if (recursive || !(entry.attributes & FILE_ATTRIBUTE_DIRECTORY))
                RemoveLinkIn(level.folder, PathOfLevel(levels), entry.name); // not ours
        } else if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            TreeLevel below;
            if (!recursive) continue;
            if (SubfolderListedHook)
                SubfolderListedHook(PathInside(PathOfLevel(levels), entry.name));
            if (!HoldListedSubfolder(below.folder, level.folder, entry)) continue;
            below.name = entry.name;
            if (levels.size() >= kDeepestLevel) MoveUpToTop(below, levels[0].folder, moved);
            if (!ListHeldFolder(below.folder.handle.Get(), below.entries)) continue;
            levels.push_back(std::move(below)); // `level` and `entry` are stale from here
        } else {
            DeleteFileIn(level.folder, PathOfLevel(levels), entry.name, clearAttributes);
        }
    }
    top = std::move(levels[0].folder);
    return listed && (!deleteTop || DeleteByHandle(top.handle.Get()));
}
} // namespace

void (*FileCheckedHook)(const std::wstring& path) = nullptr;
void (*SubfolderListedHook)(const std::wstring& path) = nullptr;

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
    if (!DeleteHeldTree(held, pattern, recursive, clearAttributes, true)) return false;
    held.handle.Reset();
    return !FolderStandsAt(folder);
}

bool DeleteFilesIn(const std::wstring& folder, const std::wstring& pattern) {
    HeldFolder held;
    std::vector<FolderEntry> left;
    if (folder.empty() || !HoldFolderAt(held, folder, false)) return true;
    DeleteHeldTree(held, pattern, false, false, false);
    // Asked of the folder again, as EmptyHeldFolder does.
    if (!ListHeldFolder(held.handle.Get(), left)) return false;
    for (const FolderEntry& entry : left)
        if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            NameMatches(entry.name.c_str(), pattern.c_str()))
            return false;
    return true;
}

bool EmptyHeldFolder(HeldFolder& folder) {
    std::vector<FolderEntry> left;
    DeleteHeldTree(folder, L"*.*", true, true, false);
    // Asked of the folder again: what others still hold open stays listed
    // until they let it go.
    return ListHeldFolder(folder.handle.Get(), left) && left.empty();
}
