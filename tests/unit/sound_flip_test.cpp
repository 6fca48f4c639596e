// The settings window's sound switch, run on real files: what the build reads
// from the saver's settings file and what each click writes back.
#include "settings.h"
#include "sound_line_cases.h"

#include "e2e.h"
#include "files.h"
#include "scope_exit.h"
#include "temp_folder.h"
#include "unix_side.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>
#include <winternl.h>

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

ACCESS_MASK GrantedAccess(void* handle) {
    PUBLIC_OBJECT_BASIC_INFORMATION info = {};
    const auto query = reinterpret_cast<decltype(&NtQueryObject)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    return query && query(handle, ObjectBasicInformation, &info, sizeof(info), nullptr) == 0
               ? info.GrantedAccess
               : 0;
}

// The box as the window keeps it: it shows what the file says, the system
// toggles it on a click, and the flip then says what the file holds.
struct SoundBox {
    bool checked = false;
    // One click; false when the flip failed.
    bool Click(const std::wstring& ini) {
        SoundSetting now = SoundSetting::NoSoundLine;
        if (!FlipSoundLines(ini, !checked, &now)) return false;
        checked = now == SoundSetting::On;
        return true;
    }
};

void PlantIni(const TempFolder& folder, const std::string& bytes) {
    ASSERT_TRUE(CreateDirectoryW((folder.path + L"WINDOWS").c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(SaverIniPath(folder.path), bytes));
}

// Reads the file, then clicks twice: what each step leaves in the file and
// in the box.
void ExpectClicks(const std::string& before, SoundSetting read, const std::string& once,
                  const std::string& twice) {
    TempFolder folder(L"flip");
    ASSERT_NO_FATAL_FAILURE(PlantIni(folder, before));
    const std::wstring ini = SaverIniPath(folder.path);

    SoundSetting setting = SoundSetting::NoSoundLine;
    ASSERT_TRUE(ReadSoundSetting(ini, &setting));
    EXPECT_STREQ(SettingName(setting), SettingName(read));
    EXPECT_EQ(ReadBytes(ini), before) << "reading changed the file";
    EXPECT_TRUE(NobodyHolds(ini)) << "left open after reading";

    SoundBox box;
    box.checked = setting == SoundSetting::On;
    const bool wasChecked = box.checked;
    ASSERT_TRUE(box.Click(ini));
    EXPECT_EQ(ReadBytes(ini), once) << "first click";
    EXPECT_NE(box.checked, wasChecked) << "first click";
    EXPECT_TRUE(NobodyHolds(ini)) << "left open after the flip";
    // The saver reads what was written by the same rule.
    SoundSetting saved = SoundSetting::NoSoundLine;
    ASSERT_TRUE(ReadSoundSetting(ini, &saved));
    EXPECT_EQ(saved == SoundSetting::On, box.checked) << "the box and the file disagree";

    ASSERT_TRUE(box.Click(ini));
    EXPECT_EQ(ReadBytes(ini), twice) << "second click";
    EXPECT_EQ(box.checked, wasChecked) << "second click";
}

// A click on a box that shows no sound.
bool Flip(const std::wstring& ini) {
    SoundSetting now;
    return FlipSoundLines(ini, true, &now);
}

SoundSetting SettingOf(int sound) {
    return sound == SOUND_ON    ? SoundSetting::On
           : sound == SOUND_OFF ? SoundSetting::Off
                                : SoundSetting::NoSoundLine;
}
} // namespace

// The rule's own table, shared with WIN.COM's test, run through real files.
TEST(SoundFlip, EachCaseOfTheRuleIsReadAndClickedOnARealFile) {
    for (const SoundLineCase& c : SoundLineCases) {
        SCOPED_TRACE(c.name);
        const std::string once = c.clicked;
        // A line the click appended is a sound line like any other.
        const std::string twice = c.sound == SOUND_NO_LINE
                                      ? once.substr(0, once.size() - 10) + "Sounds=0\r\n"
                                      : std::string(c.content);
        ExpectClicks(c.content, SettingOf(c.sound), once, twice);
    }
}

// Where the flip writes, beyond the first read and across its end.
TEST(SoundFlip, TheFlipWritesWhereEachLineStandsAnywhereInTheFile) {
    const std::string shipped = ShippedFile();
    ASSERT_NE(shipped.find("\r\nSounds=1\r\n"), std::string::npos) << "shipped file not found";
    const std::string longLine = "Comment=" + std::string(4083, 'x'); // ends on byte 4091
    const std::string pastBuffer = "Comment=" + std::string(5000, 'y');
    const struct {
        const char* what;
        std::string before;
        SoundSetting read;
        std::string once, twice;
    } cases[] = {
        {"shipped file", shipped, SoundSetting::On,
         Replaced(shipped, "\r\nSounds=1\r\n", "\r\nSounds=0\r\n"), shipped},
        {"sound line across the first read's end", longLine + "\r\nSounds=1\r\nZ=1\r\n",
         SoundSetting::On, longLine + "\r\nSounds=0\r\nZ=1\r\n",
         longLine + "\r\nSounds=1\r\nZ=1\r\n"},
        {"sound lines after the first read", pastBuffer + "\nSounds=0\nSounds=1", SoundSetting::On,
         pastBuffer + "\nSounds=1\nSounds=0", pastBuffer + "\nSounds=0\nSounds=1"},
        {"no sound line, appended after the first read", pastBuffer, SoundSetting::NoSoundLine,
         pastBuffer + "\r\nSounds=1\r\n", pastBuffer + "\r\nSounds=0\r\n"},
        {"the shipped file without its sound line", Replaced(shipped, "\r\nSounds=1\r\n", "\r\n"),
         SoundSetting::NoSoundLine, Replaced(shipped, "\r\nSounds=1\r\n", "\r\n") + "Sounds=1\r\n",
         Replaced(shipped, "\r\nSounds=1\r\n", "\r\n") + "Sounds=0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectClicks(c.before, c.read, c.once, c.twice);
    }
}

// Anything over the bound is refused, like a file that cannot be opened,
// and stays as it is; so is a click whose line would take the file past it.
TEST(SoundFlip, AFileOverTheBoundIsRefusedAndUnchanged) {
    const std::string tail = "\r\nSounds=1\r\n", noLine = "\r\nWaves=1\r\n";
    const int64_t bound = SETTINGS_FILE_BOUND;
    const struct {
        const char* what;
        std::string head; // before a hole of zero bytes
        int64_t gap;
        std::string tail;
        bool opens;
        const char* now; // after the click; null when it is refused
        std::string flippedTail;
    } cases[] = {
        {"exactly at the bound", "", bound - int64_t(tail.size()), tail, true, "off",
         "\r\nSounds=0\r\n"},
        {"one byte over", "", bound - int64_t(tail.size()) + 1, tail, false, nullptr, tail},
        {"over, the sound line at its start", "Sounds=1\r\n", bound, "", false, nullptr, ""},
        {"sparse, 50 GB", "", int64_t(50) << 30, tail, false, nullptr, tail},
        {"no sound line, the new one just fits", "", bound - int64_t(noLine.size()) - 10, noLine,
         true, "on", noLine + "Sounds=1\r\n"},
        {"no sound line, the new one would pass the bound", "", bound - int64_t(noLine.size()) - 9,
         noLine, true, nullptr, noLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder(L"fliphuge");
        const std::wstring ini = SaverIniPath(folder.path);
        ASSERT_TRUE(CreateDirectoryW((folder.path + L"WINDOWS").c_str(), nullptr));
        ASSERT_TRUE(WriteWithHole(ini, c.head, c.gap, c.tail));
        const int64_t size = int64_t(c.head.size()) + c.gap + int64_t(c.tail.size());

        SoundSetting read = SoundSetting::NoSoundLine;
        EXPECT_EQ(ReadSoundSetting(ini, &read), c.opens);
        SoundSetting now = SoundSetting::NoSoundLine;
        EXPECT_EQ(FlipSoundLines(ini, true, &now), c.now != nullptr);
        if (c.now) {
            EXPECT_STREQ(SettingName(now), c.now);
        }
        const int64_t grown = int64_t(c.flippedTail.size()) - int64_t(c.tail.size());
        EXPECT_EQ(FileSizeAt(ini), size + grown);
        EXPECT_EQ(ReadRange(ini, size - int64_t(c.tail.size()), DWORD(c.flippedTail.size())),
                  c.flippedTail);
        EXPECT_EQ(ReadRange(ini, 0, DWORD(c.head.size())), c.head);
        EXPECT_TRUE(NobodyHolds(ini)) << "left open";
    }
}

// The installed file grants users its contents only: the flip, the append
// included, needs nothing more, and reading needs only to read.
TEST(SoundFlip, TheFileIsOpenedForItsContentsOnly) {
    static std::vector<ACCESS_MASK> granted;
    granted.clear();
    SettingsFileOpenedHook = [](void* handle) { granted.push_back(GrantedAccess(handle)); };
    AtScopeExit unhook{[] { SettingsFileOpenedHook = nullptr; }};
    // Writing data covers the append; the last two come with any open.
    const ACCESS_MASK contents =
        FILE_READ_DATA | FILE_WRITE_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

    TempFolder folder(L"flipaccess");
    ASSERT_NO_FATAL_FAILURE(PlantIni(folder, "A=1\r\nSounds=1\r\n"));
    const std::wstring ini = SaverIniPath(folder.path);
    SoundSetting setting = SoundSetting::NoSoundLine;
    ASSERT_TRUE(ReadSoundSetting(ini, &setting));
    ASSERT_TRUE(FlipSoundLines(ini, true, &setting)) << "the flip";
    EXPECT_EQ(ReadBytes(ini), "A=1\r\nSounds=0\r\n");
    ASSERT_TRUE(WriteBytes(ini, "A=1"));
    ASSERT_TRUE(FlipSoundLines(ini, true, &setting)) << "the append";
    EXPECT_EQ(ReadBytes(ini), "A=1\r\nSounds=1\r\n");

    ASSERT_EQ(granted.size(), 3u) << "each step opens the file once";
    EXPECT_EQ(granted[0], ACCESS_MASK(FILE_GENERIC_READ)) << "reading";
    for (size_t i = 1; i < granted.size(); ++i) {
        EXPECT_EQ(granted[i], contents) << std::hex << "flip " << i << ": " << granted[i];
        EXPECT_EQ(granted[i] &
                      (DELETE | WRITE_DAC | WRITE_OWNER | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA),
                  0u);
    }
}

TEST(SoundFlip, AMissingFileIsReportedAndNeverCreated) {
    TempFolder folder(L"flipmissing");
    const std::wstring ini = SaverIniPath(folder.path);
    ASSERT_TRUE(CreateDirectoryW((folder.path + L"WINDOWS").c_str(), nullptr));

    SoundSetting read = SoundSetting::On;
    EXPECT_FALSE(ReadSoundSetting(ini, &read));
    EXPECT_EQ(read, SoundSetting::On) << "a failed read must leave the setting alone";
    EXPECT_FALSE(Flip(ini));
    EXPECT_FALSE(Flip(ini)) << "second click";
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
        EXPECT_FALSE(Flip(ini));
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
    EXPECT_FALSE(Flip(noFolder));
    EXPECT_FALSE(Flip(noFolder)) << "second click";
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
    EXPECT_FALSE(Flip(ini));
    CloseHandle(held);
    EXPECT_EQ(ReadBytes(ini), content);

    // Once it is free again the next click works as usual.
    EXPECT_TRUE(Flip(ini));
    EXPECT_EQ(ReadBytes(ini), "A=1\r\nSounds=0\r\n");
}

TEST(SoundFlip, TheSettingsFileLivesInTheDataFoldersWindowsFolder) {
    // The folder is passed with its trailing backslash, and the rest is simply appended; a
    // relative folder therefore gives a relative path.
    EXPECT_EQ(SaverIniPath(L"C:\\Quillmar\\"), L"C:\\Quillmar\\WINDOWS\\PLOVERIX.INI");
    EXPECT_EQ(SaverIniPath(L"Quillmar\\"), L"Quillmar\\WINDOWS\\PLOVERIX.INI");
}
