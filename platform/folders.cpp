#include "folders.h"

#include "file_handles.h"

#include <map>
#include <winternl.h>

namespace {
std::map<int, ScopedFindHandle> g_listings;
std::map<int, HeldFolder> g_holds;

// Reading access is asked for on purpose: an open for attributes only takes
// part in no sharing check, and so would not keep anybody from renaming.
const DWORD kHoldAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
const DWORD kHoldSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
// A secured hold also changes the folder's owner and access list.
const DWORD kSecuredHoldAccess = kHoldAccess | WRITE_DAC | WRITE_OWNER;

// A file that did not exist before, made inside the held folder.
bool CreateNewInFolder(ScopedHandle& file, const HeldFolder& folder, const std::wstring& name,
                       PSECURITY_DESCRIPTOR security) {
    return OpenInFolder(file, folder.handle.Get(), name, GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                        FILE_CREATE, FILE_NON_DIRECTORY_FILE, security);
}

bool IsChecked(HeldFolder& held, std::wstring path) {
    if (!IsPlainFolder(held.handle.Get()) || !FinalPathIs(held.handle.Get(), path)) {
        held.handle.Reset();
        return false;
    }
    held.path = std::move(path);
    held.objectName = ObjectNameOf(held.handle.Get());
    return true;
}

// The file just made in the folder is there, not in a place the folder was
// moved to meanwhile (Windows refuses such a move; another file system, seen
// through Wine, may not). Told by object names, a third cheaper than the
// final path, when the folder's own is known.
bool MadeInFolder(HANDLE file, const HeldFolder& folder, const std::wstring& name) {
    return folder.objectName.empty() ? FinalPathIs(file, PathInside(folder.path, name))
                                     : ObjectNameIs(file, PathInside(folder.objectName, name));
}

// Makes or opens the folder name inside parent, as HoldFolderIn does, made
// with security, which is then set through the hold.
bool HoldSecuredIn(HeldFolder& held, const HeldFolder& parent, const std::wstring& name,
                   const std::vector<BYTE>& security) {
    PSECURITY_DESCRIPTOR descriptor = const_cast<BYTE*>(security.data());
    if (security.empty() ||
        !OpenInFolder(held.handle, parent.handle.Get(), name, kSecuredHoldAccess, kHoldSharing,
                      FILE_OPEN_IF, FILE_DIRECTORY_FILE, descriptor) ||
        !IsChecked(held, PathInside(parent.path, name)))
        return false;
    if (SetSecurityByHandle(held.handle.Get(), descriptor)) return true;
    held.handle.Reset();
    return false;
}

// Keeps held as hold `number`.
bool Keep(int number, HeldFolder& held) {
    g_holds[number] = std::move(held);
    return true;
}
} // namespace

bool ExamineFolder(int number, const std::wstring& folder, const std::wstring& pattern) {
    FinishFolder(number);
    WIN32_FIND_DATAW data;
    ScopedFindHandle find(FindFirstFileW((folder + pattern).c_str(), &data));
    if (!find) {
        // An existing folder with nothing matching still counts as examined.
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    g_listings[number] = std::move(find);
    return true;
}

void FinishFolder(int number) { g_listings.erase(number); }

bool HoldFolderAt(HeldFolder& held, const std::wstring& path, bool forDeleting) {
    held.handle.Reset();
    const std::wstring itself = ItselfAt(path);
    if (itself.empty()) return false;
    const std::wstring comparable = ComparablePath(itself);
    if (comparable.empty() ||
        !OpenItself(held.handle, itself, kHoldAccess | (forDeleting ? DELETE : 0), kHoldSharing,
                    OPEN_EXISTING))
        return false;
    return IsChecked(held, comparable);
}

bool HoldFolderIn(HeldFolder& held, const HeldFolder& parent, const std::wstring& name, bool create,
                  bool forDeleting) {
    if (!OpenInFolder(held.handle, parent.handle.Get(), name,
                      kHoldAccess | (forDeleting ? DELETE : 0), kHoldSharing,
                      create ? FILE_OPEN_IF : FILE_OPEN, FILE_DIRECTORY_FILE))
        return false;
    return IsChecked(held, PathInside(parent.path, name));
}

bool HoldResolvedFolder(int number, const std::wstring& path) {
    ReleaseFolder(number);
    HeldFolder held;
    held.handle.Reset(CreateFileW(path.c_str(), kHoldAccess, kHoldSharing, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!held.handle || !IsChecked(held, FinalPathOf(held.handle.Get()))) return false;
    g_holds[number] = std::move(held);
    return true;
}

bool HoldFolder(int number, const std::wstring& path) {
    ReleaseFolder(number);
    HeldFolder held;
    if (!HoldFolderAt(held, path, false)) return false;
    g_holds[number] = std::move(held);
    return true;
}

bool HoldSubfolder(int number, int parent, const std::wstring& name) {
    ReleaseFolder(number);
    const HeldFolder* above = HeldFolderNumbered(parent);
    HeldFolder held;
    if (!above || !HoldFolderIn(held, *above, name, true, false)) return false;
    g_holds[number] = std::move(held);
    return true;
}

bool HoldSecuredFolder(int number, const std::wstring& path, const std::vector<BYTE>& security) {
    ReleaseFolder(number);
    const std::wstring itself = ItselfAt(path);
    const size_t cut = itself.find_last_of(L'\\');
    if (cut == std::wstring::npos || cut + 1 == itself.size()) return false;
    HeldFolder parent, held;
    return HoldFolderAt(parent, itself.substr(0, cut + 1), false) &&
           HoldSecuredIn(held, parent, itself.substr(cut + 1), security) && Keep(number, held);
}

bool HoldSecuredSubfolder(int number, int parent, const std::wstring& name,
                          const std::vector<BYTE>& security) {
    ReleaseFolder(number);
    const HeldFolder* above = HeldFolderNumbered(parent);
    HeldFolder held;
    return above && HoldSecuredIn(held, *above, name, security) && Keep(number, held);
}

HeldFolder* HeldFolderNumbered(int number) {
    auto it = g_holds.find(number);
    return it == g_holds.end() ? nullptr : &it->second;
}

void ReleaseFolder(int number) { g_holds.erase(number); }

bool CreateFileInFolder(ScopedHandle& file, const HeldFolder& folder, const std::wstring& name,
                        PSECURITY_DESCRIPTOR security) {
    // Made anew first, which takes only a name nothing stands at: a failed
    // open beforehand would cost a directory scan per file under Wine. What
    // stands there goes only when it is a plain file; CREATE_ALWAYS with
    // normal attributes refuses hidden and system files, and read-only ones
    // are kept too.
    if (!CreateNewInFolder(file, folder, name, security)) {
        if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
        ScopedHandle old;
        const DWORD refused =
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
        DWORD attributes = 0;
        if (!OpenInFolder(old, folder.handle.Get(), name, DELETE | FILE_READ_ATTRIBUTES, 0,
                          FILE_OPEN, FILE_NON_DIRECTORY_FILE) ||
            !IsPlainFile(old.Get(), &attributes) || (attributes & refused) ||
            !FinalPathIs(old.Get(), PathInside(folder.path, name)) || !DeleteByHandle(old.Get()))
            return false;
        old.Reset();
        if (!CreateNewInFolder(file, folder, name, security)) return false;
    }
    if (MadeInFolder(file.Get(), folder, name)) return true;
    DeleteByHandle(file.Get()); // made just now, so ours wherever it is
    file.Reset();
    return false;
}
