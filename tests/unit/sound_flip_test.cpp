// The settings window's sound switch, run on real files: what the build reads
// from the saver's settings file and what each click writes back.
#include "settings.h"

#include "e2e.h"
#include "files.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <psapi.h>

namespace {
// Gives the setting as text, so that a failed comparison prints words instead of a number.
const char* SettingName(SoundSetting setting) {
    switch (setting) {
    case SoundSetting::On:
        return "on";
    case SoundSetting::Off:
        return "off";
    default:
        return "no sound line";
    }
}

// True when nobody holds the file open any more (the routines open it with no
// sharing, so this fails while they still have it).
bool NobodyHolds(const std::wstring& path) {
    // Sharing mode 0 together with read and write access makes the open fail while another handle
    // to the file exists, whatever that handle allows.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

std::string ShippedFile() {
    // An empty path gives empty text, which the first test then reports through its search for the
    // sound line.
    const std::wstring path = ArtefactPath("BRIMWATER_SHIPPED_INI");
    return path.empty() ? std::string() : ReadBytes(path);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    // Changes the first match only, and returns the text as it was when there is none.
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}
// head, then gap zero bytes left as a hole (nothing is written there), then tail.
bool WriteWithHole(const std::wstring& path, const std::string& head, int64_t gap,
                   const std::string& tail) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    LARGE_INTEGER to;
    to.QuadPart = int64_t(head.size()) + gap;
    // Moving the pointer does not lengthen the file, and neither does writing an empty tail.
    // SetEndOfFile fixes the size at head + gap + tail in that case too.
    bool ok = WriteFile(file, head.data(), DWORD(head.size()), &written, nullptr) &&
              SetFilePointerEx(file, to, nullptr, FILE_BEGIN) &&
              WriteFile(file, tail.data(), DWORD(tail.size()), &written, nullptr) &&
              SetEndOfFile(file);
    CloseHandle(file);
    return ok;
}

std::string ReadRange(const std::wstring& path, int64_t offset, DWORD length) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    std::string bytes(length, '\0');
    DWORD got = 0;
    LARGE_INTEGER to;
    to.QuadPart = offset;
    // A failed seek or read counts as 0 bytes, so the caller gets an empty string; a range past
    // the file's end comes back shorter.
    if (!SetFilePointerEx(file, to, nullptr, FILE_BEGIN) ||
        !ReadFile(file, &bytes[0], length, &got, nullptr))
        got = 0;
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

// The highest working set this process has had so far. It never falls, so a test has to compare it
// with a value taken beforehand.
SIZE_T PeakWorkingSet() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))
               ? counters.PeakWorkingSetSize
               : 0;
}
} // namespace

TEST(SoundFlip, ReadsTheLastSoundLineAndInvertsEveryOneInPlace) {
    const std::string shipped = ShippedFile();
    // Without this line Replaced would change nothing, and the first case would expect the wrong
    // text.
    ASSERT_NE(shipped.find("\r\nSounds=1\r\n"), std::string::npos) << "shipped file not found";
    // 8 + 4083 characters and CR LF put the sound line at offsets 4093 to 4100, across offset
    // 4096.
    const std::string longLine = "Comment=" + std::string(4083, 'x'); // ends on byte 4091
    const std::string pastBuffer = "Comment=" + std::string(5000, 'y');

    // A sound line is exactly Sounds=0 or Sounds=1, from line start to line end; CR, LF or the end
    // of the file may end it. Reading goes by the last one, while a click inverts each by itself:
    // 0 then 1 reads as on and becomes 1 then 0, which reads as off. Anything that differs in
    // case, blanks or length stays untouched.
    const struct {
        const char* what;
        std::string before;
        SoundSetting read;
        std::string afterOneClick;
    } cases[] = {
        {"shipped file", shipped, SoundSetting::On,
         Replaced(shipped, "\r\nSounds=1\r\n", "\r\nSounds=0\r\n")},
        {"lower case", "[S]\r\nsounds=1\r\n", SoundSetting::NoSoundLine, "[S]\r\nsounds=1\r\n"},
        {"blanks around =", "Sounds = 1\r\nSounds =0\r\nSounds= 1\r\n", SoundSetting::NoSoundLine,
         "Sounds = 1\r\nSounds =0\r\nSounds= 1\r\n"},
        {"blank after the digit", "Sounds=1 \r\n", SoundSetting::NoSoundLine, "Sounds=1 \r\n"},
        {"blank before", " Sounds=0\r\n", SoundSetting::NoSoundLine, " Sounds=0\r\n"},
        {"longer value", "Sounds=10\r\nSounds=\r\n", SoundSetting::NoSoundLine,
         "Sounds=10\r\nSounds=\r\n"},
        {"byte-order mark is not skipped", "\xEF\xBB\xBFSounds=1\r\n", SoundSetting::NoSoundLine,
         "\xEF\xBB\xBFSounds=1\r\n"},
        {"the last sound line decides", "Sounds=0\r\nWaves=1\r\nSounds=1\r\n", SoundSetting::On,
         "Sounds=1\r\nWaves=1\r\nSounds=0\r\n"},
        {"off", "A=1\r\nSounds=0\r\nB=2\r\n", SoundSetting::Off, "A=1\r\nSounds=1\r\nB=2\r\n"},
        {"LF only", "A=1\nSounds=1\nB=2\n", SoundSetting::On, "A=1\nSounds=0\nB=2\n"},
        {"CR only", "A=1\rSounds=0\rB=2\r", SoundSetting::Off, "A=1\rSounds=1\rB=2\r"},
        {"no final line end", "A=1\r\nSounds=1", SoundSetting::On, "A=1\r\nSounds=0"},
        {"only the sound line", "Sounds=0", SoundSetting::Off, "Sounds=1"},
        {"LF CR is two line ends", "Sounds=1\n\rSounds=1\n\r", SoundSetting::On,
         "Sounds=0\n\rSounds=0\n\r"},
        {"empty lines around", "\r\n\r\nSounds=1\r\n\r\n", SoundSetting::On,
         "\r\n\r\nSounds=0\r\n\r\n"},
        {"multi-byte text before",
         "Name=Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x80\x93 \xF0\x9F\x8C\x8A\nSounds=1\n",
         SoundSetting::On,
         "Name=Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x80\x93 \xF0\x9F\x8C\x8A\nSounds=0\n"},
        {"sound line across the buffer's end", longLine + "\r\nSounds=1\r\nZ=1\r\n",
         SoundSetting::On, longLine + "\r\nSounds=0\r\nZ=1\r\n"},
        {"sound line after the first buffer", pastBuffer + "\nSounds=0\nSounds=1", SoundSetting::On,
         pastBuffer + "\nSounds=1\nSounds=0"},
        {"empty file", "", SoundSetting::NoSoundLine, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder(L"flip");
        const std::wstring ini = SaverIniPath(folder.path);
        // Writing the file does not create its folder, so that has to exist first.
        ASSERT_TRUE(CreateDirectoryW((folder.path + L"WINDOWS").c_str(), nullptr));
        ASSERT_TRUE(WriteBytes(ini, c.before));

        // A file without a sound line reads successfully but leaves this variable alone, so the
        // starting value is what those cases compare with.
        SoundSetting read = SoundSetting::NoSoundLine;
        ASSERT_TRUE(ReadSoundSetting(ini, &read));
        EXPECT_STREQ(SettingName(read), SettingName(c.read));
        EXPECT_EQ(ReadBytes(ini), c.before) << "reading changed the file";
        EXPECT_TRUE(NobodyHolds(ini)) << "left open after reading";

        ASSERT_TRUE(FlipSoundLines(ini));
        EXPECT_EQ(ReadBytes(ini), c.afterOneClick) << "first click";
        EXPECT_TRUE(NobodyHolds(ini)) << "left open after the flip";
        // Inverting twice must restore the file byte for byte. This also holds where there is no
        // sound line and both clicks change nothing.
        ASSERT_TRUE(FlipSoundLines(ini));
        EXPECT_EQ(ReadBytes(ini), c.before) << "second click";
    }
}

// A line of hundreds of megabytes is read past, not held: memory stays
// bounded, and a huge line that begins like a sound line is none.
TEST(SoundFlip, AHugeLineIsReadPastWithBoundedMemory) {
    const int64_t kHuge = 300 << 20;
    // In the first case zero bytes follow the second Sounds=1 directly, so they belong to its line
    // and it is no sound line; the first line decides and is the one inverted. In the second case
    // the zeros form a line of their own between two real sound lines, and both are inverted.
    const struct {
        const char* what;
        std::string head, tail;
        SoundSetting read;
        std::string headAfter, tailAfter;
    } cases[] = {
        {"huge last line beginning like a sound line", "Sounds=0\r\nSounds=1", "",
         SoundSetting::Off, "Sounds=1\r\nSounds=1", ""},
        {"sound lines on both sides", "Sounds=1\n", "\nSounds=0\n", SoundSetting::Off, "Sounds=0\n",
         "\nSounds=1\n"},
    };
    // Taken after the tables are built, so that only the growth during the reads and flips counts.
    const SIZE_T peakBefore = PeakWorkingSet();
    ASSERT_GT(peakBefore, 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder(L"fliphuge");
        const std::wstring ini = SaverIniPath(folder.path);
        ASSERT_TRUE(CreateDirectoryW((folder.path + L"WINDOWS").c_str(), nullptr));
        ASSERT_TRUE(WriteWithHole(ini, c.head, kHuge, c.tail));
        const int64_t size = int64_t(c.head.size()) + kHuge + int64_t(c.tail.size());

        SoundSetting read = SoundSetting::NoSoundLine;
        ASSERT_TRUE(ReadSoundSetting(ini, &read));
        EXPECT_STREQ(SettingName(read), SettingName(c.read));
        ASSERT_TRUE(FlipSoundLines(ini));
        // The flip overwrites single digits, so the size must stay the same.
        EXPECT_EQ(FileSizeAt(ini), size);
        // The 16 zero bytes next to the head, and below those before the tail, show that the flip
        // wrote nothing beyond the digits.
        EXPECT_EQ(ReadRange(ini, 0, DWORD(c.head.size() + 16)),
                  c.headAfter + std::string(16, '\0'));
        EXPECT_EQ(ReadRange(ini, size - int64_t(c.tail.size()) - 16, DWORD(c.tail.size() + 16)),
                  std::string(16, '\0') + c.tailAfter);
    }
    // The limit of 32 MiB is about a tenth of the 300 MiB line, so holding the line, even in part,
    // would show. The peak cannot fall, so the unsigned difference does not wrap.
    EXPECT_LT(PeakWorkingSet() - peakBefore, SIZE_T(32) << 20) << "the line was held in memory";
}

TEST(SoundFlip, AMissingFileIsReportedAtBuildAndCreatedEmptyByTheFirstClick) {
    TempFolder folder(L"flipmissing");
    const std::wstring ini = SaverIniPath(folder.path);
    ASSERT_TRUE(CreateDirectoryW((folder.path + L"WINDOWS").c_str(), nullptr));

    // On is neither the value for a missing line nor a likely default, so a write by the failed
    // read would show.
    SoundSetting read = SoundSetting::On;
    EXPECT_FALSE(ReadSoundSetting(ini, &read));
    EXPECT_EQ(read, SoundSetting::On) << "a failed read must leave the setting alone";
    EXPECT_EQ(FileSizeAt(ini), -1) << "reading must not create the file";

    EXPECT_TRUE(FlipSoundLines(ini));
    // Size 0 means the file exists and is empty, while the -1 above means there is no file.
    EXPECT_EQ(FileSizeAt(ini), 0);
    read = SoundSetting::On;
    EXPECT_TRUE(ReadSoundSetting(ini, &read));
    EXPECT_EQ(read, SoundSetting::On) << "an empty file holds no sound line";
}

TEST(SoundFlip, FilesThatCannotBeOpenedAreReportedEveryTime) {
    TempFolder folder(L"flipfail");
    SoundSetting read = SoundSetting::NoSoundLine;

    // The data folder is missing: nothing is created on the way.
    const std::wstring noFolder = SaverIniPath(folder.path + L"Quillmar\\");
    EXPECT_FALSE(ReadSoundSetting(noFolder, &read));
    EXPECT_FALSE(FlipSoundLines(noFolder));
    // The second click must fail like the first, so a failed attempt may not leave anything behind
    // that lets the next one through.
    EXPECT_FALSE(FlipSoundLines(noFolder)) << "second click";
    EXPECT_EQ(FileSizeAt(folder.path + L"Quillmar"), -1);

    ASSERT_TRUE(CreateDirectoryW((folder.path + L"WINDOWS").c_str(), nullptr));
    const std::wstring ini = SaverIniPath(folder.path);
    const std::string content = "A=1\r\nSounds=1\r\n";
    ASSERT_TRUE(WriteBytes(ini, content));

    // Someone else has it open, even only for reading: both opens fail.
    HANDLE held =
        CreateFileW(ini.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // This handle shares reading only. The routines ask for the file with no sharing, which
    // Windows refuses while any other handle is open.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ReadSoundSetting(ini, &read));
    EXPECT_FALSE(FlipSoundLines(ini));
    // The handle has to be closed before the flip below, which would otherwise be refused again.
    CloseHandle(held);
    EXPECT_EQ(ReadBytes(ini), content);

    // Once it is free again the next click works as usual.
    EXPECT_TRUE(FlipSoundLines(ini));
    EXPECT_EQ(ReadBytes(ini), "A=1\r\nSounds=0\r\n");
}

TEST(SoundFlip, TheSettingsFileLivesInTheDataFoldersWindowsFolder) {
    // The folder is passed with its trailing backslash, and the rest is simply appended; a
    // relative folder therefore gives a relative path.
    EXPECT_EQ(SaverIniPath(L"C:\\Quillmar\\"), L"C:\\Quillmar\\WINDOWS\\PLOVERIX.INI");
    EXPECT_EQ(SaverIniPath(L"Quillmar\\"), L"Quillmar\\WINDOWS\\PLOVERIX.INI");
}
