// Command-line and configuration rules of the stand-in emulator.
#include "conf.h"
#include "e2e.h" // Utf8

#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::wstring>;

// --- Splitting a command line ---

struct SplitCase {
    // Becomes the last part of the test's name, so it has to be unique within its table and made
    // of letters, digits and underscores.
    const char* name;
    std::wstring commandLine;
    Lines expected;
};

// GoogleTest finds this through the argument's type, so it has to stay in the same namespace as
// SplitCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, GivesParameters) {
    EXPECT_EQ(SplitCommandLine(GetParam().commandLine), GetParam().expected);
}

// Blanks and tabs separate parameters, and a run of them counts as one separator. Quotes are
// dropped wherever they stand and only protect the blanks between them: C:\"My Data"\d.conf is one
// parameter, C:\My Data\d.conf. An empty pair of quotes still counts as a parameter, which is how
// a -conf with an empty file name can be told from one with none.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLineTest,
    ::testing::Values(
        SplitCase{
            "LauncherLine",
            L"\"C:\\Quillmar\\DOSBox.exe\"  -noconsole -exit -conf \"C:\\Quillmar\\dosbox.conf\" ",
            {L"C:\\Quillmar\\DOSBox.exe", L"-noconsole", L"-exit", L"-conf",
             L"C:\\Quillmar\\dosbox.conf"}},
        SplitCase{"QuotedBlanksKept",
                  L"a.exe \"C:\\Program Files\\x  y.conf\"",
                  {L"a.exe", L"C:\\Program Files\\x  y.conf"}},
        SplitCase{"QuoteInsideParameter",
                  L"a.exe C:\\\"My Data\"\\d.conf",
                  {L"a.exe", L"C:\\My Data\\d.conf"}},
        SplitCase{
            "TabsSeparate", L"a.exe\t-exit\t\t-noconsole", {L"a.exe", L"-exit", L"-noconsole"}},
        SplitCase{"EmptyQuotesGiveEmptyParameter",
                  L"a.exe -conf \"\" x",
                  {L"a.exe", L"-conf", L"", L"x"}},
        SplitCase{"LeadingAndTrailingBlanks", L"   a.exe   ", {L"a.exe"}},
        SplitCase{"Empty", L"", {}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// --- Accepting and refusing the emulator's command line ---

struct AcceptCase {
    const char* name;
    std::wstring commandLine;
    // The path that must come out, without its quotes.
    std::wstring configPath;
};

void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.name; }

class AcceptedCommandLineTest : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(AcceptedCommandLineTest, GivesConfigPath) {
    // The starting text differs from each expected path, so a parser that accepts the line but
    // does not set the path fails.
    std::wstring path = L"unchanged";
    ASSERT_TRUE(ParseEmulatorCommandLine(GetParam().commandLine, path));
    EXPECT_EQ(path, GetParam().configPath);
}

// Only -conf with its file is required. The other two options may be missing, and the order is
// free. The program's own name comes first and is not checked against a fixed path, as the two
// drives show.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedCommandLineTest,
    ::testing::Values(
        // Exactly as the launcher builds it: two blanks after the program, one at the end.
        AcceptCase{
            "LauncherLineDriveC",
            L"\"C:\\Quillmar\\DOSBox.exe\"  -noconsole -exit -conf \"C:\\Quillmar\\dosbox.conf\" ",
            L"C:\\Quillmar\\dosbox.conf"},
        AcceptCase{
            "LauncherLineDriveD",
            L"\"D:\\Quillmar\\DOSBox.exe\"  -noconsole -exit -conf \"D:\\Quillmar\\dosbox.conf\" ",
            L"D:\\Quillmar\\dosbox.conf"},
        AcceptCase{"LauncherLinePathWithBlanks",
                   L"\"C:\\My Saver Data\\Quillmar\\DOSBox.exe\"  -noconsole -exit -conf "
                   L"\"C:\\My Saver Data\\Quillmar\\dosbox.conf\" ",
                   L"C:\\My Saver Data\\Quillmar\\dosbox.conf"},
        AcceptCase{"OtherOrder", L"DOSBox.exe -conf x.conf -exit -noconsole", L"x.conf"},
        AcceptCase{"ConfOnly", L"DOSBox.exe -conf x.conf", L"x.conf"},
        AcceptCase{"UnquotedPath", L"DOSBox.exe -noconsole -exit -conf C:\\Q\\dosbox.conf",
                   L"C:\\Q\\dosbox.conf"}),
    [](const ::testing::TestParamInfo<AcceptCase>& info) { return std::string(info.param.name); });

struct RefuseCase {
    const char* name;
    std::wstring commandLine;
};

void PrintTo(const RefuseCase& c, std::ostream* os) { *os << c.name; }

class RefusedCommandLineTest : public ::testing::TestWithParam<RefuseCase> {};

TEST_P(RefusedCommandLineTest, IsRefused) {
    std::wstring path;
    // Only the refusal is checked; what path holds afterwards is left open, so callers should not
    // rely on it.
    EXPECT_FALSE(ParseEmulatorCommandLine(GetParam().commandLine, path));
}

// Anything not plainly understood is refused instead of being skipped. An option after -conf is
// not taken as a file name, so "-conf -exit" has no file. Options must be in lower case and may
// not be repeated, and a stray word is refused wherever it stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCommandLineTest,
    ::testing::Values(
        RefuseCase{"Empty", L""}, RefuseCase{"ProgramOnly", L"\"C:\\Quillmar\\DOSBox.exe\" "},
        RefuseCase{"MissingConf", L"\"C:\\Quillmar\\DOSBox.exe\"  -noconsole -exit "},
        RefuseCase{"ConfWithoutFile", L"DOSBox.exe -noconsole -exit -conf"},
        RefuseCase{"ConfWithEmptyFile", L"DOSBox.exe -conf \"\""},
        RefuseCase{"ConfFollowedByOption", L"DOSBox.exe -conf -exit"},
        RefuseCase{"UnknownOption", L"DOSBox.exe -noconsole -fullscreen -exit -conf x.conf"},
        RefuseCase{"OptionInOtherCase", L"DOSBox.exe -NOCONSOLE -exit -conf x.conf"},
        RefuseCase{"ExtraWordAtEnd", L"DOSBox.exe -noconsole -exit -conf x.conf junk"},
        RefuseCase{"ExtraWordFirst", L"DOSBox.exe junk -noconsole -exit -conf x.conf"},
        // Unquoted, a path with a blank falls apart into two parameters.
        RefuseCase{"UnquotedPathWithBlank", L"DOSBox.exe -conf C:\\My Data\\dosbox.conf"},
        RefuseCase{"ConfTwice", L"DOSBox.exe -conf a.conf -conf b.conf"},
        RefuseCase{"ExitTwice", L"DOSBox.exe -exit -exit -conf x.conf"}),
    [](const ::testing::TestParamInfo<RefuseCase>& info) { return std::string(info.param.name); });

// --- Reading the configuration ---

// A configuration written here in the form of the emulator's own files:
// a comment header, sections, CRLF line ends. Not the kit's dosbox.conf.
const std::wstring SampleConfig = L"# This is the configurationfile for the emulator 0.74.\r\n"
                                  L"# Lines starting with a # are commentlines and are ignored.\r\n"
                                  L"\r\n"
                                  L"[sdl]\r\n"
                                  L"#       fullscreen: Start directly in fullscreen.\r\n"
                                  L"fullscreen=true\r\n"
                                  L"fulldouble=false\r\n"
                                  L"priority=higher,normal\r\n"
                                  L"\r\n"
                                  L"[dosbox]\r\n"
                                  L"language=\r\n"
                                  L"machine=svga_s3\r\n"
                                  L"\r\n"
                                  L"[autoexec]\r\n"
                                  L"# Lines in this section will be run at startup.\r\n"
                                  L"# You can put your MOUNT lines here.\r\n"
                                  L"mount c c:\\quillmar\r\n"
                                  L"c:\r\n"
                                  L"cd windows\r\n"
                                  L"win runexit c:\\windows\\ploverix.exe /s\r\n"
                                  L"exit\r\n";

std::wstring WithLf(std::wstring text) {
    std::wstring out;
    // Dropping each CR turns CR LF into a bare LF, so the same sample tests both kinds of line
    // end.
    for (wchar_t c : text)
        if (c != L'\r') out += c;
    return out;
}

struct FullscreenCase {
    const char* name;
    // The whole text of a configuration, not a path; these cases do not touch the disk.
    std::wstring text;
    bool expected;
};

void PrintTo(const FullscreenCase& c, std::ostream* os) { *os << c.name; }

class FullscreenTest : public ::testing::TestWithParam<FullscreenCase> {};

TEST_P(FullscreenTest, ReadsSdlFullscreen) {
    EXPECT_EQ(WantsFullscreen(GetParam().text), GetParam().expected);
}

// Section, key and value are compared without regard to case, and blanks around the equals sign
// and at the line's end do not count. Both true and 1 mean yes. The key counts only below the
// [sdl] header, so the same line in another section or before the first header gives false, as
// does a missing or commented-out line. When the key appears twice the later line wins: true
// followed by false gives false.
INSTANTIATE_TEST_SUITE_P(
    Cases, FullscreenTest,
    ::testing::Values(FullscreenCase{"SampleCrlf", SampleConfig, true},
                      FullscreenCase{"SampleLf", WithLf(SampleConfig), true},
                      FullscreenCase{"False", L"[sdl]\r\nfullscreen=false\r\n", false},
                      FullscreenCase{"BlanksAroundEquals", L"[sdl]\nfullscreen = true \n", true},
                      FullscreenCase{"OtherCase", L"[SDL]\nFullScreen=TRUE\n", true},
                      FullscreenCase{"One", L"[sdl]\nfullscreen=1\n", true},
                      FullscreenCase{"Zero", L"[sdl]\nfullscreen=0\n", false},
                      FullscreenCase{"Absent", L"[sdl]\nfulldouble=true\n", false},
                      FullscreenCase{"CommentedOut", L"[sdl]\n#fullscreen=true\n", false},
                      FullscreenCase{"InOtherSection", L"[render]\nfullscreen=true\n", false},
                      FullscreenCase{"BeforeAnySection", L"fullscreen=true\n[sdl]\n", false},
                      FullscreenCase{"LaterLineWins", L"[sdl]\nfullscreen=true\nfullscreen=false\n",
                                     false}),
    [](const ::testing::TestParamInfo<FullscreenCase>& info) {
        return std::string(info.param.name);
    });

struct ValueCase {
    const char* name;
    std::wstring section;
    std::wstring key;
    // Tells an empty value from a missing one: "language=" is found and gives an empty string.
    bool found;
    // What the output holds after the call, which is the starting text when nothing was found.
    std::wstring value;
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class FindConfigValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(FindConfigValueTest, FindsValueInSampleConfig) {
    // A lookup that fails must leave this text in place, so a caller can set a default before
    // asking.
    std::wstring value = L"unchanged";
    EXPECT_EQ(FindConfigValue(SampleConfig, GetParam().section, GetParam().key, value),
              GetParam().found);
    EXPECT_EQ(value, GetParam().value);
}

// A key counts only within the section asked for: machine stands in [dosbox], so asking for it in
// [sdl] finds nothing. A value is taken up to the line's end, commas included.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindConfigValueTest,
    ::testing::Values(ValueCase{"Machine", L"dosbox", L"machine", true, L"svga_s3"},
                      ValueCase{"ValueWithComma", L"sdl", L"priority", true, L"higher,normal"},
                      ValueCase{"EmptyValue", L"dosbox", L"language", true, L""},
                      ValueCase{"KeyInOtherSection", L"sdl", L"machine", false, L"unchanged"},
                      ValueCase{"MissingKey", L"sdl", L"output", false, L"unchanged"},
                      ValueCase{"MissingSection", L"gus", L"gus", false, L"unchanged"}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

TEST(FindConfigValue, KeepsEqualsSignsInValue) {
    std::wstring value;
    // The line is split at its first equals sign: the key is k and the rest, x=y, is the value.
    ASSERT_TRUE(FindConfigValue(L"[a]\nk=x=y\n", L"a", L"k", value));
    EXPECT_EQ(value, L"x=y");
}

TEST(SplitLines, CrlfAndLfGiveSameLinesAndKeepEmptyOnes) {
    // Three lines, not four: the line end after b closes that line and does not open another empty
    // one. The second input has no final line end and must give the same result.
    const Lines expected = {L"a", L"", L"b"};
    EXPECT_EQ(SplitLines(L"a\r\n\r\nb\r\n"), expected);
    EXPECT_EQ(SplitLines(L"a\n\nb"), expected);
    // A lone CR is not a line end.
    EXPECT_EQ(SplitLines(L"a\rb\n"), Lines{L"a\rb"});
}

// --- Reading the file from disk ---

class ReadConfigFileTest : public ::testing::Test {
  protected:
    // Makes a folder for this test, but not the file, so a test that does not call Write sees a
    // missing file. The process id keeps runs in parallel processes apart, and the blanks in the
    // name test paths that contain them.
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
        folder =
            std::wstring(temp) + L"standin conf test " + std::to_wstring(GetCurrentProcessId());
        // Fails when the folder already exists, so each test depends on the one before it having
        // cleaned up.
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        path = folder + L"\\dosbox.conf";
    }
    void TearDown() override {
        // The file goes first, because RemoveDirectoryW removes only an empty folder. Where no
        // file was written the delete fails, and that is ignored.
        DeleteFileW(path.c_str());
        RemoveDirectoryW(folder.c_str());
    }
    // Replaces the whole file, so a test may call it more than once. The bytes go out unchanged,
    // with no line-end translation. A failed ASSERT here leaves only this function, not the test
    // that called it.
    void Write(const std::string& bytes) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
        // Compared after the handle is closed, so a short write fails the test without leaving the
        // file open.
        ASSERT_EQ(written, bytes.size());
    }
    std::wstring folder;
    std::wstring path;
};

TEST_F(ReadConfigFileTest, ReadsWholeFileInAFolderWithBlanks) {
    Write("[sdl]\r\nfullscreen=false\r\n[autoexec]\r\nc:\r\nexit\r\n");
    std::wstring text;
    ASSERT_TRUE(ReadConfigFile(path, text));
    // The CR LF pairs come back as they are; handling line ends is left to the code that splits
    // the text.
    EXPECT_EQ(text, L"[sdl]\r\nfullscreen=false\r\n[autoexec]\r\nc:\r\nexit\r\n");
}

TEST_F(ReadConfigFileTest, DropsUtf8ByteOrderMark) {
    Write("\xEF\xBB\xBF[sdl]\nfullscreen=true\n");
    std::wstring text;
    ASSERT_TRUE(ReadConfigFile(path, text));
    EXPECT_EQ(text, L"[sdl]\nfullscreen=true\n");
    // If the mark were kept, the first line would not begin with the bracket and the section could
    // be missed.
    EXPECT_TRUE(WantsFullscreen(text));
}

TEST_F(ReadConfigFileTest, EmptyFileIsReadable) {
    Write("");
    // Must be replaced by an empty string: an empty file is a successful read, unlike a missing
    // one.
    std::wstring text = L"unchanged";
    ASSERT_TRUE(ReadConfigFile(path, text));
    EXPECT_EQ(text, L"");
}

TEST_F(ReadConfigFileTest, MissingFileOrFolderIsRefusedWithTheReason) {
    std::wstring text;
    // Cleared first, so that the code checked below comes from this call and not from an earlier
    // one.
    SetLastError(0);
    EXPECT_FALSE(ReadConfigFile(path, text)); // not written yet
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    SetLastError(0);
    // A folder is passed where a file is expected. The exact code is left open; it only has to be
    // something other than 0.
    EXPECT_FALSE(ReadConfigFile(folder, text));
    EXPECT_NE(GetLastError(), 0u);
}

// --- The sound setting, read from the saver's settings file ---

TEST(SaverSettingsPath, LiesInTheConfigurationsFolder) {
    // What follows the last separator is replaced by WINDOWS\PLOVERIX.INI. A forward slash counts
    // as a separator too and is kept, so Z:/kits/q/dosbox.conf gives a path with both kinds. A
    // bare file name has no folder, so the result is relative as well.
    const struct {
        std::wstring config, settings;
    } cases[] = {
        {L"C:\\Quillmar\\dosbox.conf", L"C:\\Quillmar\\WINDOWS\\PLOVERIX.INI"},
        {L"D:\\My Data\\Quillmar\\dosbox.conf", L"D:\\My Data\\Quillmar\\WINDOWS\\PLOVERIX.INI"},
        {L"Z:/kits/q/dosbox.conf", L"Z:/kits/q/WINDOWS\\PLOVERIX.INI"},
        {L"dosbox.conf", L"WINDOWS\\PLOVERIX.INI"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaverSettingsPath(c.config), c.settings) << Utf8(c.config);
}

struct SoundCase {
    const char* name;
    const char* content; // null: no file at all
    // The expected answer is a plain yes or no, so a missing file and a missing sound line both
    // count as off.
    bool on;
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

// ReadConfigFileTest already brings in the Test base class, so only the parameter interface is
// added; TestWithParam would bring in a second one.
class WantsSoundTest : public ReadConfigFileTest,
                       public ::testing::WithParamInterface<SoundCase> {};

TEST_P(WantsSoundTest, FollowsTheSettingsWindowsRule) {
    // A null content skips the write, and the path then names a file that does not exist.
    if (GetParam().content) Write(GetParam().content);
    EXPECT_EQ(WantsSound(path), GetParam().on);
}

// The last exact sound line decides: 1 followed by 0 is off, 0 followed by 1 is on. Lines with
// blanks, other case or extra characters are passed over, and so is a first line behind a
// byte-order mark. This differs from the configuration file, where blanks, case and the mark do
// not matter. In the last case, three copies run together on one line match nothing, and the lines
// after it still count.
INSTANTIATE_TEST_SUITE_P(
    Cases, WantsSoundTest,
    ::testing::Values(
        SoundCase{"On", "[ScreenSaver.Glimmerfolk]\r\nWaves=1\r\nSounds=1\r\nPassword=\r\n", true},
        SoundCase{"Off", "[ScreenSaver.Glimmerfolk]\r\nWaves=1\r\nSounds=0\r\nPassword=\r\n",
                  false},
        SoundCase{"OnWithLf", "[ScreenSaver.Glimmerfolk]\nSounds=1\nWaves=1\n", true},
        SoundCase{"OnWithCrOnly", "A=1\rSounds=1\rB=2\r", true},
        SoundCase{"OnAsLastLineWithoutEnd", "A=1\r\nSounds=1", true},
        SoundCase{"MissingFile", nullptr, false}, SoundCase{"EmptyFile", "", false},
        SoundCase{"MissingLine", "[ScreenSaver.Glimmerfolk]\r\nWaves=1\r\n", false},
        SoundCase{"LastLineCountsOff", "Sounds=1\r\nWaves=1\r\nSounds=0\r\n", false},
        SoundCase{"LastLineCountsOn", "Sounds=0\r\nSounds=1\r\n", true},
        SoundCase{"NotExactlySoBlanks", "Sounds = 1\r\nSounds=1 \r\n Sounds=1\r\n", false},
        SoundCase{"NotExactlySoCase", "sounds=1\r\nSOUNDS=1\r\n", false},
        SoundCase{"NotExactlySoLonger", "Sounds=10\r\nSounds=1x\r\n", false},
        SoundCase{"ByteOrderMarkIsPartOfTheLine", "\xEF\xBB\xBFSounds=1\r\n", false},
        SoundCase{"LongerLineThenSoundLine", "Sounds=1Sounds=1Sounds=1\nSounds=0\nSounds=1\n",
                  true}),
    [](const ::testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

// The reading works in pieces: a sound line across a piece's end counts,
// and a line far longer than a piece does not match.
TEST_F(ReadConfigFileTest, SoundLineAcrossReadPiecesAndAfterAHugeLine) {
    // 4093 characters and the LF put the sound line at offsets 4094 to 4101, across offset 4096.
    Write(std::string(4093, 'x') + "\nSounds=1\r\n");
    EXPECT_TRUE(WantsSound(path));
    // The first line is 3 MiB of the letter a sound line begins with. The last line ends in
    // Sounds=0 but starts with 100000 equals signs, so it is no sound line; a reader that matched
    // in the middle of a line would answer off here.
    Write(std::string(3 << 20, 'S') + "\nSounds=1\n" + std::string(100000, '=') + "Sounds=0\n");
    EXPECT_TRUE(WantsSound(path));
}

} // namespace
