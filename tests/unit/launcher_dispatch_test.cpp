// How the launcher reads its command line into a mode, and what run mode
// derives from the data folder.
#include "cmdline.h"
#include "launcher.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace {
struct Dispatch {
    LauncherMode mode;
    int parametersRead;
};

// ReadLauncherMode fed from a given command line, as from the process's own.
Dispatch DispatchFor(const std::wstring& commandLine) {
    size_t position = 0;
    ReadParameterAt(commandLine, position); // the program's own path
    int read = 0;
    ModeSwitch = L"unset";
    PreviewHostText = L"";
    LauncherMode mode = ReadLauncherMode([&] {
        ++read;
        return ReadParameterAt(commandLine, position);
    });
    return {mode, read};
}

TEST(LauncherDispatch, SwitchesChooseTheMode) {
    const struct {
        const wchar_t* parameters;
        LauncherMode mode;
        const wchar_t *modeSwitch, *previewHost;
    } cases[] = {
        {L"/s", RunMode, L"/s", L""},
        {L"/S", RunMode, L"/s", L""},
        {L"-s", RunMode, L"/s", L""},
        {L"-S", RunMode, L"/s", L""},
        {L"/s:123", RunMode, L"/s", L""},
        {L"/sx", RunMode, L"/s", L""},
        {L"\"/s\"", RunMode, L"/s", L""},
        {L"/s 2042", RunMode, L"/s", L""},
        {L"s", NoMode, L"s", L""},
        {L"--s", NoMode, L"//", L""},
        {L"/c", SettingsMode, L"/c", L""},
        {L"/C", SettingsMode, L"/c", L""},
        {L"-c", SettingsMode, L"/c", L""},
        {L"/c:2042", SettingsMode, L"/c", L""},
        {L"/c 2042", SettingsMode, L"/c", L""},
        {L"/p 2042", PreviewMode, L"/p", L"2042"},
        {L"-P 2042", PreviewMode, L"/p", L"2042"},
        {L"/p   \"2042\"", PreviewMode, L"/p", L"2042"},
        {L"/p:99 2042", PreviewMode, L"/p", L"2042"},
        {L"/p", PreviewMode, L"/p", L""},
        {L"", NoMode, L"", L""},
        {L"/a", NoMode, L"/a", L""},
        {L"\"\" /s", NoMode, L"", L""}, // only the first parameter counts
        {L"\t/s", NoMode, L"\t/", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "parameters: [" << c.parameters << "]");
        const Dispatch dispatch =
            DispatchFor(std::wstring(L"\"C:\\x\\Brimwater.scr\" ") + c.parameters);
        EXPECT_EQ(dispatch.mode, c.mode);
        EXPECT_EQ(ModeSwitch, c.modeSwitch);
        EXPECT_EQ(PreviewHostText, c.previewHost);
        EXPECT_EQ(dispatch.parametersRead, c.mode == PreviewMode ? 2 : 1)
            << "only preview mode reads a second parameter";
    }
}

TEST(LauncherDispatch, ModeNeedsTheExactNormalisedSwitch) {
    for (const wchar_t* other : {L"/S", L"s", L"/s ", L" /s", L"/", L"p", L"/pc"})
        EXPECT_EQ(ChooseMode(other), NoMode) << "[" << other << "]";
}

TEST(RunMode, EmulatorPathsFollowTheDataFolder) {
    // Only folders where nothing can be started: the data folder on C: belongs
    // to the end-to-end tests, which run one at a time.
    const struct {
        const wchar_t *dataFolder, *commandLine;
    } cases[] = {
        // A profile on D: names D:, wherever Windows lives.
        {L"D:\\Quillmar\\", L"\"D:\\Quillmar\\DOSBox.exe\"  -noconsole -exit -conf "
                            L"\"D:\\Quillmar\\dosbox.conf\" "},
    };
    TempFolder empty(L"run-mode-cwd");
    wchar_t savedCurrent[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, savedCurrent);
    ASSERT_TRUE(SetCurrentDirectoryW(empty.path.c_str()));
    const std::wstring savedFolder = DataFolder;
    for (const auto& c : cases) {
        DataFolder = c.dataFolder;
        RunEmulator(); // finds nothing to start
        EXPECT_EQ(EmulatorPath, DataFolder + L"DOSBox.exe");
        EXPECT_EQ(EmulatorConfigPath, DataFolder + L"dosbox.conf");
        EXPECT_EQ(EmulatorArguments, L"-noconsole -exit -conf \"" + DataFolder + L"dosbox.conf\"");
        EXPECT_EQ(ProcessCommandLine(EmulatorPath, L" " + EmulatorArguments + L" "), c.commandLine);
    }
    DataFolder = savedFolder;
    SetCurrentDirectoryW(savedCurrent);
}

TEST(RunMode, ProgramPathIsQuotedOnlyWhenNotAlready) {
    EXPECT_EQ(ProcessCommandLine(L"C:\\a b\\x.exe", L"-y"), L"\"C:\\a b\\x.exe\" -y");
    EXPECT_EQ(ProcessCommandLine(L"\"C:\\a b\\x.exe\"", L"-y"), L"\"C:\\a b\\x.exe\" -y");
    EXPECT_EQ(ProcessCommandLine(L"x.exe", L""), L"\"x.exe\" ");
}
} // namespace
