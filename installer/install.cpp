// The install action: the saver file into the system folder, then the data
// folder unpacked from a temporary copy of the carried archive; the window
// then says whether everything arrived.
#include "installer.h"

#include "archives.h"
#include "blocks.h"
#include "files.h"
#include "folders.h"
#include "platform.h"
#include "shellpaths.h"

#include <map>

namespace {
const int kSaverFile = 1, kArchiveFile = 2, kArchive = 0;

// The data folder and the five below it, parents first. Every file of the
// archive lies directly in one of them, and extraction creates no folders.
const wchar_t* const kDataFolders[] = {
    L"Quillmar\\",
    L"Quillmar\\WINDOWS\\",
    L"Quillmar\\WINDOWS\\SYSTEM\\",
    L"Quillmar\\WINDOWS\\TEMP\\",
    L"Quillmar\\MORVEN\\",
    L"Quillmar\\MORVEN\\PLOVERIX\\",
};

// A path component that Windows would read as "this folder" or "the one
// above", trailing dots and blanks being dropped.
bool IsDotsComponent(const std::wstring& part) {
    return part.find(L'.') != std::wstring::npos &&
           part.find_first_not_of(L". ") == std::wstring::npos;
}

// An entry may only land below the data folder: its name starts with
// "Quillmar/" (so it is not absolute), holds no colon (no drive-relative
// name, no stream of another file) and no component that climbs out.
bool EntryNameIsSafe(const std::wstring& name) {
    if (name.compare(0, 9, L"Quillmar/") != 0) return false;
    if (name.find(L':') != std::wstring::npos) return false;
    size_t start = 0;
    for (;;) {
        const size_t end = name.find_first_of(L"/\\", start);
        if (IsDotsComponent(name.substr(start, end - start))) return false;
        if (end == std::wstring::npos) return true;
        start = end + 1;
    }
}

// Whether a folder is a link (which could lead anywhere), asked once per
// folder and action: for the six right after the folder step, for any other
// at its first use. Keyed by path with backslashes only.
using LinkAnswers = std::map<std::wstring, bool>;

std::wstring Backslashed(std::wstring path) {
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

bool IsLink(const std::wstring& path, LinkAnswers& answers) {
    const std::wstring key = Backslashed(path);
    const auto it = answers.find(key);
    if (it != answers.end()) return it->second;
    return answers[key] = IsReparsePointAt(key);
}

// True when a folder on the way from driveRoot to relative (relative itself
// not included) is a link.
bool PathCrossesLink(const std::wstring& driveRoot, const std::wstring& relative,
                     LinkAnswers& answers) {
    for (size_t at = relative.find_first_of(L"/\\"); at != std::wstring::npos;
         at = relative.find_first_of(L"/\\", at + 1))
        if (IsLink(driveRoot + relative.substr(0, at), answers)) return true;
    return false;
}

// Creates the six folders below driveRoot, parents first; a failure (a folder
// that is already there, say) does not matter. True when none of them is a
// link. Below a link nothing is created, since it would land wherever the
// link leads.
bool MakeDataFolders(const std::wstring& driveRoot, LinkAnswers& answers) {
    bool noLinks = true;
    for (const std::wstring folder : kDataFolders) {
        const std::wstring relative = folder.substr(0, folder.size() - 1);
        if (PathCrossesLink(driveRoot, relative, answers)) {
            noLinks = false;
            continue;
        }
        CreateFolder(driveRoot + folder);
        const bool link = IsReparsePointAt(driveRoot + relative);
        answers[Backslashed(driveRoot + relative)] = link;
        if (link) noLinks = false;
    }
    return noLinks;
}

// The current entry, at driveRoot followed by its name as stored. False when
// it was passed over or could not be written; a folder entry writes nothing
// and is fine. Nothing is written through a link.
bool InstallCurrentEntry(const std::wstring& driveRoot, LinkAnswers& answers) {
    const std::wstring name = ArchiveEntryName(kArchive);
    if (!EntryNameIsSafe(name)) return false;
    if (PathCrossesLink(driveRoot, name, answers)) return false;
    return ExtractArchiveEntry(kArchive, driveRoot + name) != -1;
}

// Unpacks the open archive; false when anything was left out. The drive root
// is looked up once, at the first entry, so that the folders, the link checks
// and every destination agree (and a shell lookup per entry would cost more
// than the entry's own writing).
bool UnpackArchive() {
    if (!ExamineArchive(kArchive)) return false;
    bool complete = true;
    std::wstring driveRoot;
    LinkAnswers answers;
    bool first = true;
    while (NextArchiveEntry(kArchive)) {
        if (first) {
            driveRoot = ProfileDriveRoot();
            if (!MakeDataFolders(driveRoot, answers)) complete = false;
            first = false;
        }
        if (!InstallCurrentEntry(driveRoot, answers)) complete = false;
    }
    // A header that could not be read ends the loop early.
    return ArchiveEnded(kArchive) && complete;
}
} // namespace

void RunInstallAction() {
    ShowControl(InstallingText);
    SettlePause();
    bool complete = true;

    if (CreateFileAt(kSaverFile, SaverPath())) {
        if (!WriteFileData(kSaverFile, SaverImageStart(), SaverImageLength())) complete = false;
    } else {
        complete = false;
    }
    if (IsFileOpen(kSaverFile) && !CloseFile(kSaverFile)) complete = false;

    if (CreateFileAt(kArchiveFile, TempArchivePath()))
        WriteFileData(kArchiveFile, DataArchiveStart(), DataArchiveLength());
    if (IsFileOpen(kArchiveFile)) CloseFile(kArchiveFile);

    // The temporary folder is open to unelevated programs. The file is held
    // so that nobody can write, replace or delete it, and is unpacked only
    // when it holds exactly the carried archive; the reader's own open for
    // reading is compatible with that hold.
    const std::wstring archivePath = TempArchivePath();
    if (OpenFileForSharedReading(kArchiveFile, archivePath) &&
        FileContentEquals(kArchiveFile, DataArchiveStart(), DataArchiveLength()) &&
        OpenArchive(kArchive, archivePath)) {
        if (!UnpackArchive()) complete = false;
        CloseArchive(kArchive);
    } else {
        complete = false;
    }
    if (IsFileOpen(kArchiveFile)) CloseFile(kArchiveFile);

    DeleteFileAt(TempArchivePath());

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
