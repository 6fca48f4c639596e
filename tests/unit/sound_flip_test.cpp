// The settings window's sound switch, run on real files: what the build reads
// from the saver's settings file and what each click writes back.
#include "settings.h"

#include "e2e.h"
#include "files.h"
#include "scope_exit.h"
#include "temp_folder.h"
#include "unix_side.h"

#include <functional>
#include <gtest/gtest.h>

namespace {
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
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

std::string ShippedFile() {
    const std::wstring path = ArtefactPath("BRIMWATER_SHIPPED_INI");
    return path.empty() ? std::string() : ReadBytes(path);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}
std::string ReadRange(const std::wstring& path, int64_t offset, DWORD length) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    std::string bytes(length, '\0');
    DWORD got = 0;
    LARGE_INTEGER to;
    to.QuadPart = offset;
    if (!SetFilePointerEx(file, to, nullptr, FILE_BEGIN) ||
        !ReadFile(file, &bytes[0], length, &got, nullptr))
        got = 0;
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

} // namespace

TEST(SoundFlip, ReadsTheLastSoundLineAndInvertsEveryOneInPlace) {
    const std::string shipped = ShippedFile();
    ASSERT_NE(shipped.find("\r\nSounds=1\r\n"), std::string::npos) << "shipped file not found";
    const std::string longLine = "Comment=" + std::string(4083, 'x'); // ends on byte 4091
    const std::string pastBuffer = "Comment=" + std::string(5000, 'y');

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
        ASSERT_TRUE(CreateDirectoryW((folder.path + L"WINDOWS").c_str(), nullptr));
        ASSERT_TRUE(WriteBytes(ini, c.before));

        SoundSetting read = SoundSetting::NoSoundLine;
        ASSERT_TRUE(ReadSoundSetting(ini, &read));
        EXPECT_STREQ(SettingName(read), SettingName(c.read));
        EXPECT_EQ(ReadBytes(ini), c.before) << "reading changed the file";
        EXPECT_TRUE(NobodyHolds(ini)) << "left open after reading";

        ASSERT_TRUE(FlipSoundLines(ini));
        EXPECT_EQ(ReadBytes(ini), c.afterOneClick) << "first click";
        EXPECT_TRUE(NobodyHolds(ini)) << "left open after the flip";
        ASSERT_TRUE(FlipSoundLines(ini));
        EXPECT_EQ(ReadBytes(ini), c.before) << "second click";
    }
}

// Anything over the limit is refused unread, like a file that cannot be
// opened, and stays as it is; a sparse file of 50 GB would otherwise keep
// the window busy for many seconds.
TEST(SoundFlip, AFileOverTheLimitIsRefusedUnreadAndUnchanged) {
    const std::string tail = "\r\nSounds=1\r\n";
    const struct {
        const char* what;
        int64_t gap; // zero bytes before the tail, left as a hole
        bool opens;
    } cases[] = {
        {"exactly at the limit", kSettingsFileLimit - int64_t(tail.size()), true},
        {"one byte over", kSettingsFileLimit - int64_t(tail.size()) + 1, false},
        {"sparse, 50 GB", int64_t(50) << 30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder(L"fliphuge");
        const std::wstring ini = SaverIniPath(folder.path);
        ASSERT_TRUE(CreateDirectoryW((folder.path + L"WINDOWS").c_str(), nullptr));
        ASSERT_TRUE(WriteWithHole(ini, "", c.gap, tail));
        const int64_t size = c.gap + int64_t(tail.size());

        SoundSetting read = SoundSetting::NoSoundLine;
        EXPECT_EQ(ReadSoundSetting(ini, &read), c.opens);
        EXPECT_STREQ(SettingName(read), c.opens ? "on" : "no sound line");
        EXPECT_EQ(FlipSoundLines(ini), c.opens);
        EXPECT_EQ(FileSizeAt(ini), size);
        EXPECT_EQ(ReadRange(ini, size - int64_t(tail.size()), DWORD(tail.size())),
                  c.opens ? "\r\nSounds=0\r\n" : tail);
        EXPECT_TRUE(NobodyHolds(ini)) << "left open";
    }
}

TEST(SoundFlip, AMissingFileIsReportedAndNeverCreated) {
    TempFolder folder(L"flipmissing");
    const std::wstring ini = SaverIniPath(folder.path);
    ASSERT_TRUE(CreateDirectoryW((folder.path + L"WINDOWS").c_str(), nullptr));

    SoundSetting read = SoundSetting::On;
    EXPECT_FALSE(ReadSoundSetting(ini, &read));
    EXPECT_EQ(read, SoundSetting::On) << "a failed read must leave the setting alone";
    EXPECT_FALSE(FlipSoundLines(ini));
    EXPECT_FALSE(FlipSoundLines(ini)) << "second click";
    EXPECT_EQ(FileSizeAt(ini), -1) << "the file was created";
}

// What stands at the settings file's path is read and written only when it
// is a plain file of its own: the window runs as whoever clicks, and others
// may plant links in the folder.
TEST(SoundFlip, OnlyAPlainFileOfItsOwnIsReadOrWritten) {
    const std::string outsideBytes = "[Other]\r\nKeep=1\r\nSounds=1\r\nMore=1\r\n";
    const struct {
        const char* what;
        std::function<bool(const std::wstring& ini, const std::wstring& outside)> plant;
    } cases[] = {
        {"file link to a file outside",
         [&](const std::wstring& ini, const std::wstring& outside) {
             return WriteBytes(outside, outsideBytes) && MakeUnixLink(ini, outside);
         }},
        {"dangling file link",
         [](const std::wstring& ini, const std::wstring& outside) {
             return MakeUnixLink(ini, outside);
         }},
        {"hard link to a file outside",
         [&](const std::wstring& ini, const std::wstring& outside) {
             return WriteBytes(outside, outsideBytes) &&
                    CreateHardLinkW(ini.c_str(), outside.c_str(), nullptr);
         }},
        {"folder link to a folder outside",
         [](const std::wstring& ini, const std::wstring& outside) {
             return CreateDirectoryW(outside.c_str(), nullptr) &&
                    WriteBytes(outside + L"\\Sounds=1", "x") && MakeUnixLink(ini, outside);
         }},
        {"folder", [](const std::wstring& ini,
                      const std::wstring&) { return CreateDirectoryW(ini.c_str(), nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder(L"fliplink"), other(L"flipother");
        const std::wstring ini = SaverIniPath(folder.path), outside = other.path + L"OTHER.INI";
        AtScopeExit unlink{[&] { RemoveFromUnixSide(ini); }};
        ASSERT_TRUE(CreateDirectoryW((folder.path + L"WINDOWS").c_str(), nullptr));
        ASSERT_TRUE(c.plant(ini, outside));
        const std::string before = ReadBytes(outside);
        const int64_t sizeBefore = FileSizeAt(outside);

        SoundSetting read = SoundSetting::NoSoundLine;
        EXPECT_FALSE(ReadSoundSetting(ini, &read));
        EXPECT_EQ(read, SoundSetting::NoSoundLine);
        EXPECT_FALSE(FlipSoundLines(ini));
        EXPECT_EQ(ReadBytes(outside), before) << "written through";
        EXPECT_EQ(FileSizeAt(outside), sizeBefore) << "created or removed outside";
    }
}

TEST(SoundFlip, FilesThatCannotBeOpenedAreReportedEveryTime) {
    TempFolder folder(L"flipfail");
    SoundSetting read = SoundSetting::NoSoundLine;

    // The data folder is missing: nothing is created on the way.
    const std::wstring noFolder = SaverIniPath(folder.path + L"Quillmar\\");
    EXPECT_FALSE(ReadSoundSetting(noFolder, &read));
    EXPECT_FALSE(FlipSoundLines(noFolder));
    EXPECT_FALSE(FlipSoundLines(noFolder)) << "second click";
    EXPECT_EQ(FileSizeAt(folder.path + L"Quillmar"), -1);

    ASSERT_TRUE(CreateDirectoryW((folder.path + L"WINDOWS").c_str(), nullptr));
    const std::wstring ini = SaverIniPath(folder.path);
    const std::string content = "A=1\r\nSounds=1\r\n";
    ASSERT_TRUE(WriteBytes(ini, content));

    // Someone else has it open, even only for reading: both opens fail.
    HANDLE held =
        CreateFileW(ini.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ReadSoundSetting(ini, &read));
    EXPECT_FALSE(FlipSoundLines(ini));
    CloseHandle(held);
    EXPECT_EQ(ReadBytes(ini), content);

    // Once it is free again the next click works as usual.
    EXPECT_TRUE(FlipSoundLines(ini));
    EXPECT_EQ(ReadBytes(ini), "A=1\r\nSounds=0\r\n");
}

TEST(SoundFlip, TheSettingsFileLivesInTheDataFoldersWindowsFolder) {
    EXPECT_EQ(SaverIniPath(L"C:\\Quillmar\\"), L"C:\\Quillmar\\WINDOWS\\PLOVERIX.INI");
    EXPECT_EQ(SaverIniPath(L"Quillmar\\"), L"Quillmar\\WINDOWS\\PLOVERIX.INI");
}
