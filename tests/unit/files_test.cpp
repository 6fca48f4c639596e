#include "files.h"

#include "temp_folder.h"
#include "write_rules.h"

#include <gtest/gtest.h>

#include <psapi.h>

namespace {
// The tests share this number, so each has to leave it closed or rely on the next open to close
// it.
const int kFile = 3;

// A second open of the kind another program would make, for share checks.
HANDLE OpenOther(const std::wstring& path, DWORD access, DWORD share) {
    return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The handle is closed at once, so the probe does not itself block the steps that follow.
bool CanOpen(const std::wstring& path, DWORD access, DWORD share) {
    HANDLE h = OpenOther(path, access, share);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// Closes the file even when a failed ASSERT leaves the test early. Declare it after the
// TempFolder: locals are destroyed in reverse order, so the file is closed before the folder
// object goes.
struct CloseAtEnd {
    ~CloseAtEnd() { CloseFile(kFile); }
};

// Writes the bytes to path, then opens it as kFile the given way.
bool WriteAndOpen(const std::wstring& path, const std::string& bytes,
                  bool (*open)(int, const std::wstring&)) {
    return WriteBytes(path, bytes) && open(kFile, path);
}
} // namespace

TEST(LineReader, SplitsLinesAndTracksWhereEachBegan) {
    // With 4095 bytes in front, a CR is the last byte of a 4096-byte buffer and its LF the first
    // of the next. The pair must still count as one line end.
    const std::string x4095(4095, 'x');
    const std::string z10000(10000, 'z');
    const struct {
        const char* what;
        std::string content;
        std::vector<std::wstring> lines;
        std::vector<int64_t> starts;
    } cases[] = {
        {"CR LF", "ab\r\ncd\r\n", {L"ab", L"cd"}, {0, 4}},
        {"LF", "ab\ncd\n", {L"ab", L"cd"}, {0, 3}},
        {"CR", "ab\rcd\r", {L"ab", L"cd"}, {0, 3}},
        {"mixed ends", "a\rb\nc\r\nd", {L"a", L"b", L"c", L"d"}, {0, 2, 4, 7}},
        {"no final line end", "ab\r\ncd", {L"ab", L"cd"}, {0, 4}},
        {"empty lines", "\r\n\n\r\r\nx", {L"", L"", L"", L"", L"x"}, {0, 2, 3, 4, 6}},
        {"UTF-8",
         "Gr\xC3\xBC\xC3\x9F"
         "e\r\n\xE2\x82\xAC"
         "5\r\n",
         {L"Gr\u00FC\u00DFe", L"\u20AC5"},
         {0, 9}},
        {"CR LF split by the buffer end",
         x4095 + "\r\ny",
         {std::wstring(4095, L'x'), L"y"},
         {0, 4097}},
        {"character split by the buffer end",
         x4095 + "\xC3\xA9\nq",
         {std::wstring(4095, L'x') + L"\u00E9", L"q"},
         {0, 4098}},
        {"line over three buffers",
         z10000 + "\nend",
         {std::wstring(10000, L'z'), L"end"},
         {0, 10001}},
        {"empty file", "", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder(L"lines");
        const std::wstring path = folder.path + L"text.txt";
        ASSERT_TRUE(WriteAndOpen(path, c.content, OpenFileForReading));
        CloseAtEnd closer;
        // No line has been read yet, so there is no start to report.
        EXPECT_EQ(LineStartPosition(kFile), -1);
        for (size_t i = 0; i < c.lines.size(); ++i) {
            ASSERT_FALSE(IsEndOfFile(kFile)) << "before line " << i;
            EXPECT_EQ(ReadFileLine(kFile), c.lines[i]) << "line " << i;
            EXPECT_EQ(LineStartPosition(kFile), c.starts[i]) << "line " << i;
            // After a line the position is where the next one starts, or the file size after the
            // last. A reader that left the LF of a CR LF behind would be one short here.
            const int64_t next =
                i + 1 < c.starts.size() ? c.starts[i + 1] : int64_t(c.content.size());
            EXPECT_EQ(FilePosition(kFile), next) << "position after line " << i;
        }
        EXPECT_TRUE(IsEndOfFile(kFile));
        // Reading past the end gives an empty line and leaves the position alone.
        EXPECT_EQ(ReadFileLine(kFile), L"");
        EXPECT_EQ(FilePosition(kFile), int64_t(c.content.size()));
    }
}

namespace {
SIZE_T PeakWorkingSet() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))
               ? counters.PeakWorkingSetSize
               : 0;
}
} // namespace

// A line of hundreds of megabytes is read past, not held: only its first
// keepBytes bytes are kept, memory stays bounded, and the next line reads.
TEST(LineReader, AHugeLineIsReadPastWithBoundedMemory) {
    const int64_t kHuge = 300 << 20;
    TempFolder folder(L"hugeline");
    const std::wstring path = folder.path + L"huge.txt";
    ASSERT_TRUE(WriteWithHole(path, "Sounds=1", kHuge, "\r\nnext\r\n"));
    const SIZE_T peakBefore = PeakWorkingSet();
    ASSERT_GT(peakBefore, 0u);
    ASSERT_TRUE(OpenFileForReading(kFile, path));
    CloseAtEnd closer;
    EXPECT_EQ(ReadFileLine(kFile, 9), std::wstring(L"Sounds=1") + L'\0');
    EXPECT_EQ(FilePosition(kFile), 8 + kHuge + 2);
    EXPECT_EQ(ReadFileLine(kFile, 9), L"next");
    EXPECT_TRUE(IsEndOfFile(kFile));
    EXPECT_LT(PeakWorkingSet() - peakBefore, SIZE_T(32) << 20) << "the line was held in memory";
}

// Reading, going back to where a line began and writing over it, then reading
// on: what the sound switch does to its settings file.
TEST(LineReader, OverwritingTheLineJustReadLeavesTheRestAsItWas) {
    // 4088 bytes and CR LF put the line at offset 4090, so its eight bytes run to 4097, across the
    // boundary at 4096.
    const std::string pad(4088, '#'); // puts "Sounds=1" across the first buffer's end
    const struct {
        const char* what;
        std::string before, after;
    } cases[] = {
        {"CR LF", "[S]\r\nSounds=1\r\nX=2\r\n", "[S]\r\nSounds=0\r\nX=2\r\n"},
        {"LF, two lines", "Sounds=0\nA\nSounds=1\n", "Sounds=1\nA\nSounds=0\n"},
        {"no final line end", "A\r\nSounds=1", "A\r\nSounds=0"},
        {"line across the buffer end", pad + "\r\nSounds=1\r\nZ", pad + "\r\nSounds=0\r\nZ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder(L"flip");
        const std::wstring path = folder.path + L"PLOVERIX.INI";
        ASSERT_TRUE(WriteAndOpen(path, c.before, OpenFileForReadingAndWriting));
        std::vector<std::wstring> seen;
        while (!IsEndOfFile(kFile)) {
            const std::wstring line = ReadFileLine(kFile);
            seen.push_back(line);
            if (line != L"Sounds=1" && line != L"Sounds=0") continue;
            // The reader has already gone past the line and its line end, so it must go back
            // first. Both texts are eight bytes long, so the write covers the old one exactly and
            // leaves the line end in place.
            ASSERT_TRUE(SetFilePosition(kFile, LineStartPosition(kFile)));
            ASSERT_TRUE(WriteFileText(kFile, line == L"Sounds=1" ? L"Sounds=0" : L"Sounds=1"));
            // If the write did not move the position on, the same line would be read and flipped
            // for ever.
            ASSERT_LT(seen.size(), 20u) << "the written line was read again";
        }
        // Closing writes out what is still buffered, so the bytes are compared afterwards.
        EXPECT_TRUE(CloseFile(kFile));
        EXPECT_EQ(ReadBytes(path), c.after);
    }
}

TEST(FilePositions, SetPositionDropsTheReadBufferAndFlushesAPendingWrite) {
    TempFolder folder(L"pos");
    const std::wstring path = folder.path + L"f.txt";
    // The lines start at 0, 5 and 10, and the file is 17 bytes long; the positions below rest on
    // these numbers.
    ASSERT_TRUE(WriteAndOpen(path, "one\r\ntwo\r\nthree\r\n", OpenFileForReadingAndWriting));
    CloseAtEnd closer;
    EXPECT_EQ(ReadFileLine(kFile), L"one");
    EXPECT_EQ(ReadFileLine(kFile), L"two");
    // This small file fits into the buffer whole, so going back has to discard what was read
    // ahead.
    ASSERT_TRUE(SetFilePosition(kFile, 0));
    EXPECT_EQ(FilePosition(kFile), 0);
    EXPECT_EQ(ReadFileLine(kFile), L"one") << "a stale buffer was read";

    // A write goes where the reading stopped, not where the buffer ended.
    ASSERT_TRUE(WriteFileText(kFile, L"TWO"));
    // Reading stopped at 5 and three bytes were written, so the position is 8 even while they are
    // still buffered.
    EXPECT_EQ(FilePosition(kFile), 8);
    ASSERT_TRUE(SetFilePosition(kFile, 5));
    EXPECT_EQ(ReadFileLine(kFile), L"TWO") << "the pending write was not flushed first";
    EXPECT_EQ(ReadFileLine(kFile), L"three");

    // Text appended at the end reaches the disk on close.
    ASSERT_TRUE(SetFilePosition(kFile, 17));
    ASSERT_TRUE(WriteFileText(kFile, L"f\u00FCnf"));
    EXPECT_EQ(FilePosition(kFile), 22);
    EXPECT_TRUE(CloseFile(kFile));
    EXPECT_EQ(ReadBytes(path), "one\r\nTWO\r\nthree\r\nf\xC3\xBCnf");
}

TEST(FileWrites, TextLargerThanTheBufferAndABlockAfterItArriveInOrder) {
    TempFolder folder(L"write");
    const std::wstring path = folder.path + L"f.bin";
    ASSERT_TRUE(CreateFileAt(kFile, path));
    const std::wstring text(5000, L'T');
    std::string block(70000, '\0');
    // 7 and 256 share no factor, so 256 neighbouring bytes all differ and a block shifted by a few
    // bytes would show.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = char(i * 7);
    ASSERT_TRUE(WriteFileText(kFile, text));
    // Part of the text may still be buffered at this point, and it has to reach the file before
    // the block does.
    ASSERT_TRUE(WriteFileData(kFile, block.data(), uint32_t(block.size())));
    EXPECT_EQ(FilePosition(kFile), int64_t(5000 + block.size()));
    EXPECT_TRUE(CloseFile(kFile));
    EXPECT_FALSE(IsFileOpen(kFile));
    EXPECT_EQ(ReadBytes(path), std::string(5000, 'T') + block);
}

namespace {
// The order matters: the values index the attribute table in ExpectCreation.
enum class There { Nothing, Normal, Hidden, System, ReadOnly, InUse, Folder, NoParent };

// Creates the file over what is there and checks what became of it.
void ExpectCreation(There there, bool created) {
    TempFolder folder(L"create");
    const std::wstring path =
        folder.path + (there == There::NoParent ? L"missing\\saver.scr" : L"saver.scr");
    // One entry for each value of There, in the same order. 0 means that no file is written
    // beforehand, as for a folder or a missing parent; InUse needs an ordinary file to hold open.
    const DWORD attributes[] = {0,
                                FILE_ATTRIBUTE_NORMAL,
                                FILE_ATTRIBUTE_HIDDEN,
                                FILE_ATTRIBUTE_SYSTEM,
                                FILE_ATTRIBUTE_READONLY,
                                FILE_ATTRIBUTE_NORMAL,
                                0,
                                0};
    const DWORD attribute = attributes[int(there)];
    if (attribute) {
        // The contents go in before the attributes, because a read-only file would refuse the
        // write.
        ASSERT_TRUE(WriteBytes(path, "old contents"));
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), attribute));
    }
    HANDLE user = INVALID_HANDLE_VALUE;
    if (there == There::InUse) {
        // Sharing nothing makes any further open fail for as long as this handle lives.
        user = OpenOther(path, GENERIC_READ, 0);
        ASSERT_NE(user, INVALID_HANDLE_VALUE);
    }
    if (there == There::Folder) {
        ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    }
    EXPECT_EQ(CreateFileAt(kFile, path), created);
    EXPECT_EQ(IsFileOpen(kFile), created);
    // Must come before the contents are read back, or this handle would refuse that read too.
    if (user != INVALID_HANDLE_VALUE) CloseHandle(user);
    if (created) {
        // Nobody else may open the file meanwhile, not even to read it.
        EXPECT_FALSE(CanOpen(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
        EXPECT_TRUE(WriteFileData(kFile, "new", 3));
        EXPECT_TRUE(CloseFile(kFile));
        // Three bytes replace twelve, so any of the old contents left behind would show.
        EXPECT_EQ(ReadBytes(path), "new");
    } else if (attribute) {
        // A refused creation must not have emptied the file first.
        EXPECT_EQ(ReadBytes(path), "old contents");
    }
    // Takes the read-only mark off again, so that the file can be deleted.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}
} // namespace

TEST(FileCreation, ReplacesWhatItMayAndLeavesTheRest) {
    // The read-only case has a test of its own, because it depends on the rights of the account
    // running it.
    const struct {
        const char* what;
        There there;
        bool created;
    } cases[] = {
        {"nothing there", There::Nothing, true},    {"normal file", There::Normal, true},
        {"hidden file", There::Hidden, true},       {"system file", There::System, true},
        {"file in use", There::InUse, false},       {"folder of that name", There::Folder, false},
        {"missing folder", There::NoParent, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectCreation(c.there, c.created);
    }
}

TEST(FileCreation, LeavesAReadOnlyFile) {
    if (!ReadOnlyFilesRefuseWriters())
        GTEST_SKIP() << "read-only files take writers here (Wine run as root)";
    ExpectCreation(There::ReadOnly, false);
}

TEST(FileOpening, ModesAndWhatOthersMayDoMeanwhile) {
    TempFolder folder(L"open");
    const std::wstring path = folder.path + L"a.txt";
    const std::wstring missing = folder.path + L"b.txt";
    ASSERT_TRUE(WriteBytes(path, "data"));

    EXPECT_FALSE(OpenFileForReading(kFile, missing));
    EXPECT_FALSE(IsFileOpen(kFile));
    EXPECT_FALSE(OpenFileForSharedReading(kFile, missing));

    ASSERT_TRUE(OpenFileForReading(kFile, path));
    EXPECT_FALSE(CanOpen(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
    EXPECT_FALSE(WriteFileData(kFile, "x", 1)) << "opened for reading only";
    EXPECT_TRUE(CloseFile(kFile));

    // The shared hold lets a reader in (as the zip reader opens it) but keeps
    // writers, deleters and renamers out.
    ASSERT_TRUE(OpenFileForSharedReading(kFile, path));
    EXPECT_TRUE(CanOpen(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
    EXPECT_FALSE(
        CanOpen(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_FALSE(MoveFileW(path.c_str(), (folder.path + L"moved.txt").c_str()));
    EXPECT_TRUE(CloseFile(kFile));
    EXPECT_EQ(ReadBytes(path), "data");

    // A file someone already holds open for writing cannot be held.
    HANDLE writer =
        OpenOther(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(OpenFileForSharedReading(kFile, path));
    CloseHandle(writer);

    EXPECT_FALSE(OpenFileForReadingAndWriting(kFile, missing));
    EXPECT_FALSE(IsFileOpen(kFile));
    EXPECT_EQ(FileSizeAt(missing), -1) << "created";
}

TEST(FileContent, ComparesSizeAndEveryByte) {
    std::string expected(200000, '\0');
    // i * 31 alone repeats every 256 bytes, so comparing against the wrong chunk could pass. The
    // added i >> 9 changes the pattern: byte 0 is 0, while byte 65536 is 128.
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = char(i * 31 + (i >> 9));
    std::string lastByteDiffers = expected;
    lastByteDiffers.back() ^= 1;
    std::string middleDiffers = expected;
    // The first byte after 64 KiB, to catch a comparison that stops after one chunk.
    middleDiffers[65536] ^= 0x40;
    const struct {
        const char* what;
        std::string onDisk;
        bool equal;
    } cases[] = {
        {"same bytes", expected, true},
        {"last byte differs", lastByteDiffers, false},
        {"byte after the first chunk differs", middleDiffers, false},
        {"shorter", expected.substr(0, expected.size() - 1), false},
        {"longer", expected + "x", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder(L"compare");
        const std::wstring path = folder.path + L"Quillmar.zip";
        ASSERT_TRUE(WriteAndOpen(path, c.onDisk, OpenFileForSharedReading));
        // The shorter and longer files agree with the expected bytes as far as both go, so the
        // size has to be compared as well.
        EXPECT_EQ(FileContentEquals(kFile, expected.data(), uint32_t(expected.size())), c.equal);
        EXPECT_TRUE(CloseFile(kFile));
    }
}

TEST(FileNumbers, ANumberThatNamesNothingIsRefused) {
    // Nothing here opens this number. Each call must report failure in its own way: false, an
    // empty line or -1. End of file is true, so that a reading loop stops at once, and even a
    // comparison with zero bytes is false.
    const int none = 77;
    EXPECT_FALSE(IsFileOpen(none));
    EXPECT_FALSE(CloseFile(none));
    EXPECT_FALSE(WriteFileData(none, "x", 1));
    EXPECT_FALSE(WriteFileText(none, L"x"));
    EXPECT_EQ(ReadFileLine(none), L"");
    EXPECT_EQ(FilePosition(none), -1);
    EXPECT_EQ(LineStartPosition(none), -1);
    EXPECT_FALSE(SetFilePosition(none, 0));
    EXPECT_TRUE(IsEndOfFile(none));
    EXPECT_FALSE(FileContentEquals(none, "", 0));
}

TEST(FileNumbers, OpeningAnOpenNumberClosesTheOldFileFirst) {
    TempFolder folder(L"reopen");
    const std::wstring first = folder.path + L"1.txt", second = folder.path + L"2.txt";
    ASSERT_TRUE(CreateFileAt(kFile, first));
    ASSERT_TRUE(WriteFileText(kFile, L"kept"));
    // The text may still be buffered under the number being reused. Reading the first file back
    // needs it closed too, since a file being created admits no other reader.
    ASSERT_TRUE(CreateFileAt(kFile, second));
    EXPECT_EQ(ReadBytes(first), "kept") << "the old file was not flushed and closed";
    EXPECT_TRUE(CloseFile(kFile));
}

TEST(FileDeletion, DeletesWithoutTouchingAttributes) {
    TempFolder folder(L"delete");
    const std::wstring plain = folder.path + L"p.txt", readOnly = folder.path + L"r.txt";
    ASSERT_TRUE(WriteBytes(plain, "p"));
    ASSERT_TRUE(WriteBytes(readOnly, "r"));
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(DeleteFileAt(plain));
    // -1 means no such file, as distinct from 0 for an empty one.
    EXPECT_EQ(FileSizeAt(plain), -1);
    // The read-only mark is respected, not cleared to force the deletion, and the file keeps its
    // one byte.
    EXPECT_FALSE(DeleteFileAt(readOnly));
    EXPECT_EQ(FileSizeAt(readOnly), 1);
    EXPECT_FALSE(DeleteFileAt(folder.path + L"missing.txt"));
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}
