// The install action: the data folder emptied and unpacked from a temporary
// copy of the carried archive, then the saver file into the system folder;
// the window then says whether everything arrived.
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

// Holds the data folder itself below driveRoot (hold number 0), made when
// missing. A folder that stands there already is kept only when it is a
// plain folder, and is given its owner and protected descriptor through the
// hold before anything else is done with it (folder_security.h). Whatever it
// holds then goes, at every depth, links as links and never followed: the
// emulator would load a DLL planted beside it or run what lies in its drive
// C:. False, and nothing written, when it cannot be held or secured or
// something in it stays (a file held open, a link Wine cannot remove).
bool HoldEmptyTopFolder(const std::wstring& driveRoot, const std::vector<BYTE>& security) {
    return HoldSecuredFolder(kTopFolder, driveRoot + kDataFolders[kTopFolder].path, security) &&
           EmptyHeldFolder(*HeldFolderNumbered(kTopFolder));
}

// Creates the folders below the emptied data folder and holds each (hold
// number: its place in kDataFolders) until the archive is closed, parents
// first. Each is made inside its parent's hold by its own name, so no path
// is ever parsed again below the drive root, with its security, which is
// also set through the hold. A held folder cannot be renamed or replaced,
// and each was shown to be a plain folder where it should be. A folder that
// cannot be held or secured stays unheld, and so do the ones below it; below
// it nothing is created either. held[i] tells which are held; true when all
// of them are.
bool MakeAndHoldSubfolders(const std::vector<BYTE>& security, bool held[]) {
    bool all = true;
    for (int i = kTopFolder + 1; i < kDataFolderCount; ++i) {
        const DataFolderPlace& place = kDataFolders[i];
        held[i] = held[place.parent] &&
                  HoldSecuredSubfolder(i, place.parent, OwnName(place.path), security);
        if (!held[i]) all = false;
    }
    return all;
}

void ReleaseDataFolders() {
    for (int i = 0; i < kDataFolderCount; ++i)
        ReleaseFolder(i);
}

// The current entry, in the held folder its name as stored leads to, made
// with the security of a file there (the one file users may write gets its
// grant). False when it was passed over or could not be written; a folder
// entry writes nothing and is fine. Only what lies in a held folder is
// written, and only through that folder's handle, so nothing is written
// through a link.
bool InstallCurrentEntry(const bool held[], std::vector<BYTE> fileSecurity[2]) {
    const std::wstring name = ArchiveEntryName(kArchive);
    if (!EntryNameIsSafe(name)) return false;
    const int folder = EntryFolder(name);
    if (folder < 0 || !held[folder]) return false;
    const std::wstring own = name.substr(name.find_last_of(L"/\\") + 1);
    const wchar_t* writable = kDataFolders[folder].usersMayWrite;
    // Compared as Windows finds files: another case names the same file.
    const bool usersMayWrite =
        writable && CompareStringOrdinal(own.c_str(), -1, writable, -1, TRUE) == CSTR_EQUAL;
    // A folder entry ends in a separator and writes nothing.
    return ExtractArchiveEntry(kArchive, folder, own, fileSecurity[usersMayWrite].data()) != -1;
}

// Creates file 2 anew for the temporary archive, deleted by the system as
// its handle closes, so that not even a killed install leaves it behind; the
// unpacking reads it through that very handle and needs no sharing. The
// folder it goes into (the temporary folder, else the current one) is
// resolved once, links followed (a user who moved Temp elsewhere may have
// left a link behind), and held; the archive is made inside that hold under
// a name that nothing stands at, so nothing already there (the user's own
// file, or something planted) is ever replaced or deleted, and what the
// folder's path leads to later changes nothing.
bool CreateTemporaryArchive() {
    if (!HoldResolvedFolder(kArchiveFolder, TempArchiveFolder())) return false;
    for (int n = 1; n < 100; ++n) {
        const std::wstring name =
            n == 1 ? kArchiveFileName : L"Quillmar (" + std::to_wstring(n) + L").zip";
        if (CreateNewFileInHeldFolder(kArchiveFile, kArchiveFolder, name, true)) return true;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

// Unpacks the open archive below driveRoot into a data folder that holds
// nothing else; false when anything was left out. Nothing is written before
// the first entry's header has been read, and nothing at all when the data
// folder cannot be emptied. The folders stay held until ReleaseDataFolders.
bool UnpackArchive(const std::wstring& driveRoot) {
    if (!ExamineArchive(kArchive)) return false;
    const std::vector<BYTE> folderSecurity = DataFolderSecurity();
    std::vector<BYTE> fileSecurity[2] = {DataFileSecurity(false), DataFileSecurity(true)};
    if (folderSecurity.empty() || fileSecurity[0].empty() || fileSecurity[1].empty()) return false;
    bool complete = true;
    bool held[kDataFolderCount] = {};
    bool first = true;
    while (NextArchiveEntry(kArchive)) {
        if (first) {
            held[kTopFolder] = HoldEmptyTopFolder(driveRoot, folderSecurity);
            if (!held[kTopFolder]) return false;
            if (!MakeAndHoldSubfolders(folderSecurity, held)) complete = false;
            if (DataFoldersHeldHook) DataFoldersHeldHook();
            first = false;
        }
        if (!InstallCurrentEntry(held, fileSecurity)) complete = false;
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
// Unpacks the data folder below driveRoot from a temporary copy of the
// carried archive; false when anything did not arrive. The archive is read
// from the very file written, through its handle: it is never opened again
// by name, and goes as that handle closes.
bool InstallDataFolder(const std::wstring& driveRoot) {
    bool complete = CreateTemporaryArchive() &&
                    WriteFileData(kArchiveFile, DataArchiveStart(), DataArchiveLength()) &&
                    FileContentEquals(kArchiveFile, DataArchiveStart(), DataArchiveLength()) &&
                    OpenArchive(kArchive, kArchiveFile);
    if (complete) {
        complete = UnpackArchive(driveRoot);
        CloseArchive(kArchive);
        ReleaseDataFolders();
    }
    DeleteOpenFile(kArchiveFile);
    ReleaseFolder(kArchiveFolder);
    return complete;
}

// Writes the saver file, the mark of a finished install: while it is
// missing, the next run offers the install again. A saver file cut short (a
// full disk) goes again: Windows would list it as a screen saver.
bool InstallSaverFile() {
    if (!CreateFileAt(kSaverFile, SaverPath())) return false;
    if (WriteFileData(kSaverFile, SaverImageStart(), SaverImageLength()))
        return CloseFile(kSaverFile);
    DeleteOpenFile(kSaverFile);
    return false;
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
    // The saver file only once the data folder is complete.
    const bool complete = !SystemFolder.empty() && IsDriveRoot(driveRoot) &&
                          InstallDataFolder(driveRoot) && InstallSaverFile();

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
