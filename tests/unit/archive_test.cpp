#include "archives.h"

#include "e2e.h"
#include "files.h"
#include "folders.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <map>

namespace {
const int kArchive = 4, kZipFile = 3, kFolder = 5;

// The archives and expected files that make_test_zips.py wrote.
std::wstring Zip(const wchar_t* name) { return ArtefactPath("BRIMWATER_TEST_ZIPS") + L"\\" + name; }
std::string Expected(const std::wstring& entryName) {
    std::wstring path = ArtefactPath("BRIMWATER_TEST_ZIPS") + L"\\files\\" + entryName;
    // Entry names separate folders with slashes, while the path is used in Windows form.
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return ReadBytes(path);
}

// The folders the kit archive's files lie in, made below root.
void MakeKitFolders(const std::wstring& root) {
    // Parents stand before their children, as CreateDirectoryW makes one level at a time.
    for (const wchar_t* folder :
         {L"Quillmar", L"Quillmar\\MORVEN", L"Quillmar\\MORVEN\\PLOVERIX", L"Quillmar\\WINDOWS",
          L"Quillmar\\WINDOWS\\SYSTEM", L"Quillmar\\WINDOWS\\TEMP"})
        CreateDirectoryW((root + folder).c_str(), nullptr);
}

// Opens a zip as the installer does: held against writers and read through
// the open file's handle.
bool OpenZip(const std::wstring& path) {
    // The archive is not tried when the file did not open. When the archive is refused, the file
    // stays open, so CloseZip is due after a failure as well.
    return OpenFileForSharedReading(kZipFile, path) && OpenArchive(kArchive, kZipFile);
}

void CloseZip() {
    // The archive reads through the file's handle, so it is closed first.
    CloseArchive(kArchive);
    CloseFile(kZipFile);
}

// Closes the zip at the end of a test, also when an assertion returns early. Declared after the
// TempFolder, it is destroyed before it, so the zip is closed when the folder is removed.
struct CloseAtEnd {
    ~CloseAtEnd() { CloseZip(); }
};

// Extracts the current entry to root + name through a hold on its folder;
// a folder that is missing gives no hold, and so nothing is written.
int64_t ExtractTo(const std::wstring& root, const std::wstring& name) {
    // For dir/a.txt the cut is 4, giving dir/ and a.txt. Without a separator npos + 1 wraps to 0,
    // so the folder part is empty and the whole name is the file. A folder entry ends in a slash
    // and leaves an empty file name.
    const size_t cut = name.find_last_of(L"/\\") + 1;
    HoldFolder(kFolder, root + name.substr(0, cut));
    const int64_t result = ExtractArchiveEntry(kArchive, kFolder, name.substr(cut));
    ReleaseFolder(kFolder);
    return result;
}

// Extracts every entry to root + name; returns name -> result, in order seen.
std::vector<std::pair<std::wstring, int64_t>> ExtractAll(const std::wstring& root) {
    std::vector<std::pair<std::wstring, int64_t>> results;
    // The loop ends both after the last entry and where the archive can no longer be read;
    // ArchiveEnded tells the two apart afterwards.
    while (NextArchiveEntry(kArchive)) {
        const std::wstring name = ArchiveEntryName(kArchive);
        results.push_back({name, ExtractTo(root, name)});
    }
    return results;
}
} // namespace

TEST(Archive, ExtractsEveryFileOfTheKitAndNothingForFolders) {
    TempFolder root(L"kit");
    MakeKitFolders(root.path);
    ASSERT_TRUE(OpenZip(Zip(L"kit.zip")));
    CloseAtEnd closer;
    // This has to come before the first NextArchiveEntry; the same call is expected to fail once
    // the entries have been walked.
    EXPECT_TRUE(ExamineArchive(kArchive));
    const auto results = ExtractAll(root.path);
    EXPECT_TRUE(ArchiveEnded(kArchive));
    EXPECT_FALSE(ExamineArchive(kArchive)) << "no longer before the first entry";
    EXPECT_EQ(ArchiveEntryName(kArchive), L"") << "no current entry after the end";
    EXPECT_EQ(ExtractTo(root.path, L"after-end"), -1);

    ASSERT_EQ(results.size(), 11u);
    for (const auto& r : results) {
        SCOPED_TRACE(Utf8(r.first));
        const std::wstring destination = root.path + r.first;
        // A trailing slash marks a folder entry. It has no content to compare, and its -2 sets it
        // apart from a file that failed with -1.
        if (r.first.back() == L'/') {
            EXPECT_EQ(r.second, -2);
            continue;
        }
        const std::string expected = Expected(r.first);
        EXPECT_EQ(r.second, int64_t(expected.size()));
        EXPECT_EQ(FileSizeAt(destination), int64_t(expected.size()));
        EXPECT_TRUE(ReadBytes(destination) == expected) << "content differs";
    }
    // The test of damaged archives relies on the same order: it expects big.bin at index 5 as
    // well.
    EXPECT_EQ(results[5].first, L"Quillmar/WINDOWS/big.bin") << "entries in stored order";
    // A size of 0 shows that the empty file was really created, since an absent one gives -1.
    EXPECT_EQ(FileSizeAt(root.path + L"Quillmar\\WINDOWS\\NCDINFO.INI"), 0);
}

TEST(Archive, ReplacesFilesButCreatesNoFoldersAndSparesFilesInUse) {
    TempFolder root(L"place");
    // Only Quillmar\ and Quillmar\WINDOWS\ exist: the rest must be skipped.
    CreateDirectoryW((root.path + L"Quillmar").c_str(), nullptr);
    CreateDirectoryW((root.path + L"Quillmar\\WINDOWS").c_str(), nullptr);
    const std::wstring readMe = root.path + L"Quillmar/READ ME.txt";
    const std::wstring stored = root.path + L"Quillmar\\WINDOWS\\stored.dat";
    const std::wstring big = root.path + L"Quillmar\\WINDOWS\\big.bin";
    // The old content is over 4000 characters long, so writing over it without truncating would
    // leave a tail that the comparison notices.
    ASSERT_TRUE(WriteBytes(readMe, "an older read-me that is much longer than the new one" +
                                       std::string(4000, '.')));
    ASSERT_TRUE(WriteBytes(stored, "in use"));
    // Share mode 0 shuts out every other opening of the file, which makes it count as in use while
    // the entries are extracted.
    HANDLE user = CreateFileW(stored.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(user, INVALID_HANDLE_VALUE);

    ASSERT_TRUE(OpenZip(Zip(L"kit.zip")));
    CloseAtEnd closer;
    std::map<std::wstring, int64_t> results;
    // Results are keyed by name here. A name that never came up would read as 0 below, which
    // matches neither -1 nor 300000, so a missing entry fails the test too.
    for (const auto& r : ExtractAll(root.path))
        results[r.first] = r.second;
    // The handle is held through the extraction and released before the checks, because ReadBytes
    // could not open stored.dat while it stood.
    CloseHandle(user);

    EXPECT_EQ(ReadBytes(readMe), Expected(L"Quillmar/READ ME.txt")) << "replaced, not appended";
    EXPECT_EQ(results[L"Quillmar/MORVEN/PLOVERIX/RESOURCE.MAP"], -1);
    EXPECT_EQ(FileSizeAt(root.path + L"Quillmar\\MORVEN"), -1) << "a folder was created";
    EXPECT_EQ(results[L"Quillmar/WINDOWS/SYSTEM/system.ini"], -1);
    EXPECT_EQ(FileSizeAt(root.path + L"Quillmar\\WINDOWS\\SYSTEM"), -1) << "a folder was created";
    EXPECT_EQ(results[L"Quillmar/WINDOWS/stored.dat"], -1);
    EXPECT_EQ(ReadBytes(stored), "in use") << "a file in use was touched";
    EXPECT_EQ(results[L"Quillmar/WINDOWS/big.bin"], 300000) << "later entries go on";
    EXPECT_EQ(FileSizeAt(big), 300000);
}

TEST(Archive, DamagedDataLeavesNoPartFileBehind) {
    const struct {
        const char* what;
        const wchar_t* zip;
        const wchar_t* damaged; // the entry whose data cannot be read
        size_t before;          // entries read before it
        bool ended;             // the entries after it are still read
    } cases[] = {
        {"cut inside an entry's data", L"truncated.zip", L"Quillmar/WINDOWS/big.bin", 5, false},
        {"CRC that does not match", L"badcrc.zip", L"Quillmar/WINDOWS/stored.dat", 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder root(L"damaged");
        MakeKitFolders(root.path);
        ASSERT_TRUE(OpenZip(Zip(c.zip)));
        const auto results = ExtractAll(root.path);
        // This must stop the test when too few entries came, as results is indexed with c.before
        // next.
        ASSERT_GT(results.size(), c.before);
        EXPECT_EQ(results[c.before].first, c.damaged);
        EXPECT_EQ(results[c.before].second, -1);
        EXPECT_EQ(FileSizeAt(root.path + c.damaged), -1) << "the part file stayed";
        // Damage in one entry must not spoil the files extracted ahead of it.
        for (size_t i = 0; i < c.before; ++i) {
            if (results[i].first.back() == L'/') continue;
            EXPECT_EQ(ReadBytes(root.path + results[i].first), Expected(results[i].first));
        }
        EXPECT_EQ(ArchiveEnded(kArchive), c.ended);
        // A cut ends the reading at the damaged entry, so 5 before it make 6 in all. A wrong CRC
        // costs just that entry, and the reader goes on through all 11.
        EXPECT_EQ(results.size(), c.ended ? 11u : c.before + 1) << "entries read in all";
        // Closed within the loop, because the next pass opens another zip under the same numbers.
        CloseZip();
    }
}

TEST(Archive, NamesInUtf8OrAnsiAndLinkEntries) {
    TempFolder root(L"names");
    CreateDirectoryW((root.path + L"Quillmar").c_str(), nullptr);
    ASSERT_TRUE(OpenZip(Zip(L"names.zip")));
    CloseAtEnd closer;
    const auto results = ExtractAll(root.path);
    ASSERT_EQ(results.size(), 5u);
    EXPECT_TRUE(ArchiveEnded(kArchive));

    EXPECT_EQ(results[0].first, L"Quillmar/Gr\u00FC\u00DFe.txt") << "flagged UTF-8";
    EXPECT_EQ(ReadBytes(root.path + L"Quillmar\\Gr\u00FC\u00DFe.txt"), "utf-8 name");

    // An unflagged name is read in the ANSI code page, whatever that is here.
    wchar_t ansi[2] = {};
    MultiByteToWideChar(CP_ACP, 0, "\xE9", 1, ansi, 1);
    EXPECT_EQ(results[1].first, std::wstring(L"Quillmar/caf") + ansi + L".txt");

    EXPECT_EQ(results[2].first, L"Quillmar/link");
    // The archive spans several read blocks: only the seeking reader, which
    // finds the directory at the end, knows the entry for a link.
    EXPECT_EQ(results[2].second, -1) << "a link entry is no file";
    EXPECT_EQ(FileSizeAt(root.path + L"Quillmar\\link"), -1);
    EXPECT_EQ(ReadBytes(root.path + L"Quillmar\\last.txt"), "last");
    EXPECT_EQ(results[4].second, 40000);
}

TEST(Archive, OpensZipArchivesOnly) {
    const struct {
        const wchar_t* zip;
        bool opens;
    } cases[] = {
        {L"kit.zip", true},
        {L"truncated.zip", true}, // no central directory: the streaming
                                  // reader takes it
        {L"archive.tar", false},
        {L"text.zip", false},
        {L"empty.zip", false},
        {L"missing.zip", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.zip));
        EXPECT_EQ(OpenZip(Zip(c.zip)), c.opens);
        EXPECT_EQ(ExamineArchive(kArchive), c.opens);
        // Runs for the refused files too: a file that opened but is no zip still holds its number,
        // and for missing.zip there is nothing to close.
        CloseZip();
        EXPECT_FALSE(ExamineArchive(kArchive)) << "the number is free again";
    }
}

TEST(Archive, OpensAFileThatIsHeldAgainstWriters) {
    TempFolder root(L"held");
    MakeKitFolders(root.path);
    const std::wstring copy = root.path + L"Quillmar.zip";
    // Works on a copy, because the test tries to delete the file further down.
    ASSERT_TRUE(WriteBytes(copy, ReadBytes(Zip(L"kit.zip"))));
    ASSERT_TRUE(OpenFileForSharedReading(2, copy));
    ASSERT_TRUE(OpenArchive(kArchive, 2));
    EXPECT_EQ(ExtractAll(root.path).size(), 11u);
    EXPECT_TRUE(ArchiveEnded(kArchive));
    // Tried while both the archive and the file are open, since it is the file's hold that has to
    // refuse the deletion.
    EXPECT_FALSE(DeleteFileW(copy.c_str())) << "the hold let a deletion through";
    CloseArchive(kArchive);
    // The hold must end before root goes out of scope, or the copy could not be deleted with the
    // folder.
    EXPECT_TRUE(CloseFile(2));
    EXPECT_EQ(ReadBytes(root.path + L"Quillmar\\WINDOWS\\SYSTEM\\system.ini"),
              Expected(L"Quillmar/WINDOWS/SYSTEM/system.ini"));
}

TEST(Archive, ANumberThatNamesNothingIsRefused) {
    // No test here opens anything under 9, so each call meets an unused number and has to answer
    // with its failure value.
    const int none = 9;
    EXPECT_FALSE(ExamineArchive(none));
    EXPECT_FALSE(NextArchiveEntry(none));
    EXPECT_FALSE(ArchiveEnded(none));
    EXPECT_EQ(ArchiveEntryName(none), L"");
    EXPECT_EQ(ExtractArchiveEntry(none, kFolder, L"anything"), -1);
    CloseArchive(none);
    EXPECT_FALSE(OpenArchive(kArchive, 77)) << "a file number that names nothing";

    // Before the first header there is no entry to extract either.
    ASSERT_TRUE(OpenZip(Zip(L"kit.zip")));
    // The archive is open but NextArchiveEntry has not run, so there is no current entry: the name
    // is empty, and the extraction below must fail without creating a file.
    EXPECT_EQ(ArchiveEntryName(kArchive), L"");
    TempFolder root(L"none");
    EXPECT_EQ(ExtractTo(root.path, L"x"), -1);
    EXPECT_EQ(FileSizeAt(root.path + L"x"), -1);
    CloseZip();
}
