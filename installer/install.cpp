// The install action: the saver file into the system folder, then the data
// folder unpacked from a temporary copy of the carried archive; the window
// then says whether everything arrived.
#include "installer.h"

#include "archives.h"
#include "blocks.h"
#include "data_layout.h"
#include "files.h"
#include "folder_security.h"
#include "folder_tree.h"
#include "folders.h"
#include "platform.h"
#include "shellpaths.h"

namespace {
const int kSaverFile = 1, kArchiveFile = 2, kArchive = 0;
// The hold of the temporary archive's folder, apart from the data folders'.
const int kArchiveFolder = 16;
// The temporary archive's name, when nothing stands at it already.
const wchar_t kArchiveFileName[] = L"Quillmar.zip";

// A path component that Windows would read as "this folder" or "the one
// above", trailing dots and blanks being dropped, or as nothing at all.
bool IsDotsOrBlanksComponent(const std::wstring& part) {
    return !part.empty() && part.find_first_not_of(L". ") == std::wstring::npos;
}

// A component that Windows resolves to a device in any folder, whatever its
// case and extension (see kDeviceNames).
bool IsDeviceComponent(const std::wstring& part) {
    std::wstring base = part.substr(0, part.find(L'.'));
    base.erase(base.find_last_not_of(L' ') + 1);
    for (wchar_t& c : base)
        if (c >= L'a' && c <= L'z') c = wchar_t(c - L'a' + L'A');
    for (const wchar_t* device : kDeviceNames)
        if (base == device) return true;
    return false;
}

// The hold number of the folder an entry lies in directly, its name being
// safe; -1 for any other folder. Compared exactly: in a folder made case
// sensitive, another spelling names another folder.
int EntryFolder(const std::wstring& name) {
    std::wstring folder = name.substr(0, name.find_last_of(L"/\\") + 1);
    for (wchar_t& c : folder)
        if (c == L'/') c = L'\\';
    for (int i = 0; i < kDataFolderCount; ++i)
        if (folder == kDataFolders[i].path) return i;
    return -1;
}

// The hold number of the data folder itself, the first row of kDataFolders.
const int kTopFolder = 0;

// A folder's own name within its parent: the last component of its path.
std::wstring OwnName(const std::wstring& folder) {
    const std::wstring trimmed = folder.substr(0, folder.size() - 1);
    return trimmed.substr(trimmed.find_last_of(L'\\') + 1);
}

// Creates the six folders below driveRoot and holds each (hold number: its
// place in kDataFolders) until the archive is closed, parents first. Each is
// made inside its parent's hold by its own name, so no path is ever parsed
// again below the drive root, and made with the security of its place in the
// layout (folder_security.h), which is also set through the hold on a folder
// that was there already: nobody but administrators can then change what
// runs on Windows from the data folder, before the first entry is written. A
// held folder cannot be renamed or replaced, and each was shown to be a plain
// folder where it should be. A folder that cannot be held, secured or is a
// link stays unheld, and so do the ones below it; below it nothing is created
// either. held[i] tells which are held; true when all of them are.
bool MakeAndHoldDataFolders(const std::wstring& driveRoot, bool held[]) {
    const std::vector<BYTE> security[2] = {DataFolderSecurity(false), DataFolderSecurity(true)};
    bool all = true;
    for (int i = 0; i < kDataFolderCount; ++i) {
        const DataFolderPlace& place = kDataFolders[i];
        const std::vector<BYTE>& own = security[place.usersMayChange ? 1 : 0];
        held[i] = false;
        if (place.parent < 0) {
            held[i] = HoldSecuredFolder(i, driveRoot + place.path, own);
        } else if (held[place.parent]) {
            held[i] = HoldSecuredSubfolder(i, place.parent, OwnName(place.path), own);
        }
        if (!held[i]) all = false;
    }
    return all;
}

// Files in the data folder itself that the kit does not carry go before
// anything is written: the emulator would load a DLL planted beside it.
// Names are compared without regard to case, as Windows finds files.
bool RemoveForeignFiles(const bool held[], const std::vector<std::wstring>& carried) {
    const HeldFolder* top = held[kTopFolder] ? HeldFolderNumbered(kTopFolder) : nullptr;
    return top && DeleteFilesInHeldFolder(*top, [&](const std::wstring& name) {
               for (const std::wstring& own : carried)
                   if (CompareStringOrdinal(name.c_str(), -1, own.c_str(), -1, TRUE) == CSTR_EQUAL)
                       return true;
               return false;
           });
}

void ReleaseDataFolders() {
    for (int i = 0; i < kDataFolderCount; ++i)
        ReleaseFolder(i);
}

// The current entry, in the held folder its name as stored leads to. False
// when it was passed over or could not be written; a folder entry writes
// nothing and is fine. Only what lies in a held folder is written, and only
// through that folder's handle, so nothing is written through a link.
bool InstallCurrentEntry(const bool held[]) {
    const std::wstring name = ArchiveEntryName(kArchive);
    if (!EntryNameIsSafe(name)) return false;
    const int folder = EntryFolder(name);
    if (folder < 0 || !held[folder]) return false;
    // A folder entry ends in a separator and writes nothing.
    return ExtractArchiveEntry(kArchive, folder, name.substr(name.find_last_of(L"/\\") + 1)) != -1;
}

// Creates file 2 anew for the temporary archive. The folder it goes into
// (the temporary folder, else the current one) is resolved once, links
// followed (a user who moved Temp elsewhere may have left a link behind), and
// held; the archive is made inside that hold under a name that nothing
// stands at, so nothing already there (the user's own file, or something
// planted) is ever replaced or deleted, and what the folder's path leads to
// later changes nothing.
bool CreateTemporaryArchive() {
    if (!HoldResolvedFolder(kArchiveFolder, TempArchiveFolder())) return false;
    for (int n = 1; n < 100; ++n) {
        const std::wstring name =
            n == 1 ? kArchiveFileName : L"Quillmar (" + std::to_wstring(n) + L").zip";
        if (CreateNewFileInHeldFolder(kArchiveFile, kArchiveFolder, name)) return true;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

// The names of the files the open archive carries directly in the data
// folder, from a pass of its own over the entry headers; the archive is then
// opened afresh for the unpacking. False when the pass did not reach the
// archive's end, which leaves the names unknown.
bool ReadCarriedTopNames(std::vector<std::wstring>& names) {
    names.clear();
    while (NextArchiveEntry(kArchive)) {
        const std::wstring name = ArchiveEntryName(kArchive);
        const size_t cut = name.find_last_of(L"/\\");
        if (EntryNameIsSafe(name) && EntryFolder(name) == kTopFolder && cut + 1 < name.size())
            names.push_back(name.substr(cut + 1));
    }
    const bool ended = ArchiveEnded(kArchive);
    return OpenArchive(kArchive, kArchiveFile) && ended;
}

// Unpacks the open archive below driveRoot; false when anything was left
// out. The folders stay held until ReleaseDataFolders. Foreign files go
// only when the carried names are known.
bool UnpackArchive(const std::wstring& driveRoot, const std::vector<std::wstring>* carried) {
    if (!ExamineArchive(kArchive)) return false;
    bool complete = true;
    bool held[kDataFolderCount] = {};
    bool first = true;
    while (NextArchiveEntry(kArchive)) {
        if (first) {
            if (!MakeAndHoldDataFolders(driveRoot, held)) complete = false;
            if (!carried || !RemoveForeignFiles(held, *carried)) complete = false;
            if (DataFoldersHeldHook) DataFoldersHeldHook();
            first = false;
        }
        if (!InstallCurrentEntry(held)) complete = false;
    }
    // A header that could not be read ends the loop early.
    return ArchiveEnded(kArchive) && complete;
}
} // namespace

void (*DataFoldersHeldHook)() = nullptr;

bool EntryNameIsSafe(const std::wstring& name) {
    if (name.compare(0, 9, L"Quillmar/") != 0) return false;
    if (name.find(L':') != std::wstring::npos) return false;
    size_t start = 0;
    for (;;) {
        const size_t end = name.find_first_of(L"/\\", start);
        const std::wstring part = name.substr(start, end - start);
        if (IsDotsOrBlanksComponent(part) || IsDeviceComponent(part)) return false;
        if (end == std::wstring::npos) return true;
        start = end + 1;
    }
}

namespace {
// Writes the saver file and unpacks the data folder below driveRoot; false
// when anything did not arrive.
bool InstallEverything(const std::wstring& driveRoot) {
    bool complete = true;

    // A saver file cut short (a full disk) goes again: Windows would list it
    // as a screen saver.
    if (CreateFileAt(kSaverFile, SaverPath())) {
        if (WriteFileData(kSaverFile, SaverImageStart(), SaverImageLength())) {
            if (!CloseFile(kSaverFile)) complete = false;
        } else {
            DeleteOpenFile(kSaverFile);
            complete = false;
        }
    } else {
        complete = false;
    }

    // The archive is read from the very file written, through its handle, and
    // deleted through it as well: it is never opened again by name.
    if (CreateTemporaryArchive()) {
        if (WriteFileData(kArchiveFile, DataArchiveStart(), DataArchiveLength()) &&
            FileContentEquals(kArchiveFile, DataArchiveStart(), DataArchiveLength()) &&
            OpenArchive(kArchive, kArchiveFile)) {
            std::vector<std::wstring> carried;
            const bool namesKnown = ReadCarriedTopNames(carried);
            if (!UnpackArchive(driveRoot, namesKnown ? &carried : nullptr)) complete = false;
            CloseArchive(kArchive);
            ReleaseDataFolders();
        } else {
            complete = false;
        }
        DeleteOpenFile(kArchiveFile);
    } else {
        complete = false;
    }
    ReleaseFolder(kArchiveFolder);
    return complete;
}
} // namespace

void RunInstallAction() {
    ShowControl(InstallingText);
    SettlePause();
    // Looked up once, so that the folders and every destination agree (and a
    // shell lookup per entry would cost more than the entry's own writing).
    // Without a drive root, at start-up or now, every path would be relative
    // to the current folder: nothing is written at all.
    const std::wstring driveRoot = ProfileDriveRoot();
    const bool complete =
        !SystemFolder.empty() && IsDriveRoot(driveRoot) && InstallEverything(driveRoot);

    HideControl(InstallButton);
    HideControl(InstallingText);
    ShowControl(CloseButton);
    if (complete) {
        ShowControl(InstalledText);
        ShowControl(RerunHintText);
    } else {
        ShowControl(InstallFailedText);
        ShowControl(InstallFailedHintText);
    }
}
