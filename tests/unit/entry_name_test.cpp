// Which archive entry names the install action may write below the data
// folder: the kit's own, and none that lands elsewhere or on a device.
#include "installer.h"

#include "archives.h"
#include "e2e.h"
#include "files.h"

#include <gtest/gtest.h>

namespace {
// Every entry name of the zip archive at path; empty when it cannot be read.
std::vector<std::wstring> EntryNames(const std::wstring& path) {
    // An unreadable file or archive leaves this list empty, so callers have to check for that
    // themselves.
    std::vector<std::wstring> names;
    // The archive reads through file number 1, so the file is opened first and stays open until
    // the archive is closed. If the file cannot be opened, OpenArchive is not called.
    if (OpenFileForSharedReading(1, path) && OpenArchive(0, 1)) {
        // The step comes before the name, for the first entry too.
        while (NextArchiveEntry(0))
            names.push_back(ArchiveEntryName(0));
        CloseArchive(0);
    }
    // This also runs when the open failed; closing a number with no open file just returns false.
    CloseFile(1);
    return names;
}
} // namespace

TEST(EntryNameIsSafe, TakesTheKitsNames) {
    // A trailing slash marks a folder entry and is accepted. The near misses fix how exact the
    // device check must be: COM10 has two digits, COMM is longer than COM, and in X.CON the device
    // name stands in the extension, which does not count. Dots inside or before a name, as in
    // a..b, are fine as long as the part is not made of dots alone.
    const wchar_t* const names[] = {
        L"Quillmar/READ ME.txt",
        L"Quillmar/WINDOWS/CONTROL.B~K",
        L"Quillmar/DOSBox.exe",
        L"Quillmar/dosbox.conf",
        L"Quillmar/MORVEN/",
        L"Quillmar/MORVEN/PLOVERIX/RESOURCE.001",
        L"Quillmar/WINDOWS/NCDINFO.INI",
        L"Quillmar/WINDOWS/SYSTEM/",
        L"Quillmar/WINDOWS/TEMP/",
        // Close to a device name without being one.
        L"Quillmar/WINDOWS/SYSTEM/COMM.DRV",
        L"Quillmar/WINDOWS/CONTROL.INI",
        L"Quillmar/WINDOWS/COM10.TXT",
        L"Quillmar/WINDOWS/LPT.DRV",
        L"Quillmar/WINDOWS/AUXILIARY.DAT",
        L"Quillmar/WINDOWS/CONIN.TXT",
        L"Quillmar/WINDOWS/NULL",
        L"Quillmar/WINDOWS/FOO.COM",
        L"Quillmar/WINDOWS/X.CON",
        L"Quillmar/WINDOWS/a..b",
        L"Quillmar/WINDOWS/.hidden",
    };
    for (const wchar_t* name : names)
        EXPECT_TRUE(EntryNameIsSafe(name)) << Utf8(name);
}

TEST(EntryNameIsSafe, TakesEveryNameOfTheCarriedArchive) {
    const std::vector<std::wstring> names = EntryNames(ArtefactPath("BRIMWATER_DATA_ARCHIVE"));
    // Without this an archive that failed to open would pass, since the loop below would have
    // nothing to check.
    ASSERT_FALSE(names.empty());
    for (const std::wstring& name : names)
        EXPECT_TRUE(EntryNameIsSafe(name)) << Utf8(name);
}

TEST(EntryNameIsSafe, RefusesNamesThatLandElsewhereOrOnADevice) {
    // The name must begin with exactly "Quillmar/", case included, and may hold no colon. Parts
    // made just of dots and blanks are refused, because Windows strips those from the end of a
    // name. For devices, what counts is the text before the first dot, without trailing blanks and
    // in either case: "Con .txt" gives "Con", which is CON. The check covers each part of the
    // path, so NUL is refused as a folder as well.
    const struct {
        const wchar_t* name;
        const char* why;
    } cases[] = {
        {L"", "empty"},
        {L"Quillmar", "the data folder itself, without its slash"},
        {L"Quillmar/../escape.txt", "climbs out"},
        {L"Quillmar/WINDOWS/../../escape.txt", "climbs out from deeper"},
        {L"Quillmar/WINDOWS/..\\..\\escape.txt", "climbs out with backslashes"},
        {L"Quillmar/WINDOWS/..", "ends climbing"},
        {L"../escape.txt", "starts climbing"},
        {L"/escape.txt", "absolute"},
        {L"/Quillmar/x.txt", "absolute, into the data folder"},
        {L"\\escape.txt", "backslash-led"},
        {L"\\\\server\\share\\x.txt", "a share"},
        {L"\\\\?\\C:\\x.txt", "the long form"},
        {L"C:escape.txt", "drive-relative"},
        {L"C:/escape.txt", "absolute with a drive"},
        {L"escape.txt", "outside Quillmar/"},
        {L"quillmar/x.txt", "another spelling of the data folder"},
        {L"Quillmar\\x.txt", "the data folder with a backslash"},
        {L"QuillmarX/x.txt", "a folder beside the data folder"},
        {L"Quillmar/x.txt:stream", "a stream of another file"},
        {L"Quillmar/x.txt::$DATA", "a file's data stream named"},
        {L"Quillmar/WINDOWS:x/y.txt", "a colon in a folder"},
        {L"Quillmar/./x.txt", "a dot component"},
        {L"Quillmar/.../x.txt", "three dots, which Windows drops"},
        {L"Quillmar/. ./x.txt", "dots and a blank"},
        {L"Quillmar/ /x.txt", "a blank component"},
        {L"Quillmar/WINDOWS/   ", "blanks at the end"},
        {L"Quillmar/WINDOWS/..  .", "dots and blanks at the end"},
        {L"Quillmar/CON", "CON"},
        {L"Quillmar/con.txt", "con with an extension"},
        {L"Quillmar/Con .txt", "CON, blank before the extension"},
        {L"Quillmar/WINDOWS/NUL", "NUL deeper"},
        {L"Quillmar/WINDOWS/nul  ", "NUL with trailing blanks"},
        {L"Quillmar/WINDOWS/Aux.ini", "AUX with an extension"},
        {L"Quillmar/PRN.x.y", "PRN with two extensions"},
        {L"Quillmar/COM1", "COM1"},
        {L"Quillmar/WINDOWS/SYSTEM/com9.drv", "COM9 deep"},
        {L"Quillmar/COM0.txt", "COM0"},
        {L"Quillmar/COM\u00B9", "COM with superscript one"},
        {L"Quillmar/LPT1.TXT", "LPT1"},
        {L"Quillmar/lpt9", "LPT9"},
        {L"Quillmar/LPT\u00B3.txt", "LPT with superscript three"},
        {L"Quillmar/CONIN$", "CONIN$"},
        {L"Quillmar/conout$.log", "CONOUT$"},
        {L"Quillmar/NUL/x.txt", "a device as a folder"},
        {L"Quillmar/AUX/", "a device as a folder entry"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(EntryNameIsSafe(c.name)) << c.why << ": " << Utf8(c.name);
}
