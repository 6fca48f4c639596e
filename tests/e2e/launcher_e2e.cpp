// The built launcher run under Wine as Windows runs a screen saver: which
// switches start the emulator in the data folder, exactly how it is started,
// and what the executable carries and imports.
#include "e2e.h"
#include "scope_exit.h"
#include "temp_folder.h"
#include "unix_side.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <utility>
#include <set>
#include <string>
#include <vector>

namespace {
const DWORD ExitWait = 15000;
// The fixture ends by itself within ten seconds.
const DWORD FixtureWait = 20000;
const DWORD WindowWait = 20000;
// Into the scene, past the emulator's start.
const DWORD SceneWait = 2000;
// The launcher waits on the emulator's process, so its end follows at once.
const DWORD EndedWithinOneSecond = 1000;

// A file the build puts beside this test.
std::wstring BesideThisTest(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + name;
}

// The tests use this file in two ways: its contents show how the emulator was started, and its
// absence shows that it was not.
std::wstring RecordPath() { return PrefixDataFolder() + L"fixture-record.txt"; }

// The data folder holding only the fixture, in the emulator's place, and a
// configuration for it.
void PlaceFixtureEmulator() {
    ASSERT_EQ(ResetInstallState(), "");
    ASSERT_TRUE(CreateDirectoryW(PrefixDataFolder().c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(BesideThisTest(L"fixture_emulator.exe").c_str(),
                          (PrefixDataFolder() + L"DOSBox.exe").c_str(), FALSE));
    ASSERT_TRUE(WriteBytes(PrefixDataFolder() + L"dosbox.conf", "[sdl]\r\n"));
}

// The fixture's "key=value" lines; empty until it has written them.
std::map<std::wstring, std::wstring> ReadRecord() {
    std::map<std::wstring, std::wstring> fields;
    const std::string bytes = ReadBytes(RecordPath());
    // The record is UTF-16, two bytes to a character, hence the halved size. A missing file is
    // expected to read as no bytes and so ends as an empty map.
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    // Only text closed by a newline counts as a line, so an unfinished last line is left out.
    for (size_t start = 0, end; (end = text.find(L'\n', start)) != std::wstring::npos;
         start = end + 1) {
        const std::wstring line = text.substr(start, end - start);
        const size_t equals = line.find(L'=');
        // The split is at the first equals sign, so a value may hold more of them: "a=b=c" gives
        // key "a" and value "b=c". A repeated key keeps its last value, and a line without an
        // equals sign is skipped.
        if (equals != std::wstring::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

struct LauncherRun {
    bool exited = false;
    // The `until` condition held while it ran.
    bool reached = false;
    DWORD exitCode = 0xDEAD;
    // Every process the launcher and its children ever ran, the launcher included.
    DWORD processesStarted = 0;
    // What it started was still running when the launcher had ended.
    bool childrenAtExit = false;
    // Something it started was still running after the wait for it.
    bool childrenLeft = false;
};

// Runs the launcher inside a job, so that the job's accounting tells whether
// it started anything, however briefly. The wait ends when the launcher ends,
// when `until` (given the launcher's process id) holds, or after `wait`; a
// launcher still running then is ended with everything in its job. What an
// ended launcher started is given `childrenWait` to end and then ended too,
// so that nothing holds the data folder afterwards. With `output`, that file
// is the launcher's standard output and error.
LauncherRun RunLauncher(const std::wstring& exe, const std::wstring& params,
                        const std::wstring& currentFolder, DWORD wait, DWORD childrenWait,
                        HANDLE output = nullptr,
                        const std::function<bool(DWORD)>& until = nullptr) {
    LauncherRun run;
    Job job;
    Process launcher;
    if (!job.Start(exe, params, currentFolder, launcher, output)) {
        ADD_FAILURE() << "could not start " << Utf8(exe) << " " << Utf8(params) << " in ["
                      << Utf8(currentFolder) << "], error " << GetLastError();
        return run;
    }
    WaitUntil(
        [&] {
            run.exited = WaitForSingleObject(launcher.handle, 0) == WAIT_OBJECT_0;
            run.reached = !run.exited && until && until(launcher.id);
            return run.exited || run.reached;
        },
        wait);
    if (run.exited) {
        GetExitCodeProcess(launcher.handle, &run.exitCode);
        run.childrenAtExit = job.ProcessesRunning() != 0;
    }
    run.processesStarted = job.ProcessesStarted();
    if (!run.exited) {
        TerminateJobObject(job.handle, 1);
        WaitForSingleObject(launcher.handle, 5000);
    } else {
        run.childrenLeft = !WaitUntil([&] { return job.ProcessesRunning() == 0; }, childrenWait);
        if (run.childrenLeft) TerminateJobObject(job.handle, 1);
        WaitUntil([&] { return job.ProcessesRunning() == 0; }, 5000);
    }
    CloseHandle(launcher.handle);
    return run;
}

// Uses FixtureWait for the children, which is longer than the fixture's own lifetime, so a fixture
// that behaves is never cut short and its record is complete on return.
LauncherRun RunBuiltLauncher(const std::wstring& params, const std::wstring& currentFolder,
                             DWORD wait = ExitWait, HANDLE output = nullptr,
                             const std::function<bool(DWORD)>& until = nullptr) {
    return RunLauncher(ArtefactPath("BRIMWATER_LAUNCHER"), params, currentFolder, wait, FixtureWait,
                       output, until);
}

// The settings window is there: the launcher has taken its settings mode.
bool ShowsSettingsWindow(DWORD processId) {
    // Both the title and the window class must match. The function is polled as an `until`
    // condition, so finding no window yet is an ordinary result; the class name then stays empty.
    HWND window = FindTopWindow(processId, kSettingsTitle);
    wchar_t name[64] = {};
    if (window) GetClassNameW(window, name, 64);
    return window && std::wstring(name) == L"BrimwaterWindow";
}

std::wstring WithoutTrailingBackslash(std::wstring folder) {
    if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder;
}

// The emulator's command line for the data folder C:\Quillmar\, character
// for character: two blanks after the program, one at the very end.
const wchar_t ExpectedCommandLine[] =
    L"\"C:\\Quillmar\\DOSBox.exe\"  -noconsole -exit -conf \"C:\\Quillmar\\dosbox.conf\" ";

class LauncherSwitches : public ::testing::Test {
  protected:
    void SetUp() override {
        // The first program of a Wine session to ask for the desktop starts
        // the process that serves it: this one, not a launcher counted in a job.
        ASSERT_NE(GetDesktopWindow(), nullptr);
        ASSERT_EQ(PrefixDataFolder(), L"C:\\Quillmar\\") << "the prefix's profile is on C:";
        ASSERT_EQ(ResetInstallState(), "");
    }
    void TearDown() override { ResetInstallState(); }
};

TEST_F(LauncherSwitches, RunSwitchesStartTheEmulatorExactlySo) {
    const wchar_t* runSwitches[] = {L"/s", L"/S", L"-s", L"-S", L"/s:123", L"/sx", L"\"/s\""};
    for (const wchar_t* parameters : runSwitches) {
        SCOPED_TRACE(testing::Message() << "launcher parameters: " << parameters);
        PlaceFixtureEmulator();
        TempFolder current(L"launcher-cwd");
        LauncherRun run = RunBuiltLauncher(parameters, current.path);
        ASSERT_TRUE(run.exited) << "the launcher did not end with the emulator";
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_FALSE(run.childrenAtExit) << "the launcher ended before the emulator it started";
        EXPECT_FALSE(run.childrenLeft);
        auto record = ReadRecord();
        ASSERT_FALSE(record.empty()) << "the emulator was not started";
        EXPECT_EQ(record[L"command line"], ExpectedCommandLine);
        EXPECT_EQ(record[L"current folder"], WithoutTrailingBackslash(PrefixDataFolder()))
            << "the emulator does not run in the data folder";
        EXPECT_EQ(record[L"standard input"], L"pipe");
        EXPECT_EQ(record[L"input end"], L"end of file")
            << "the launcher must close the pipe's write end once the emulator has started";
        EXPECT_EQ(run.processesStarted, 2u);
    }
}

TEST_F(LauncherSwitches, OtherSwitchesStartNothing) {
    // Settings mode stays open with its window; every other case ends, the
    // preview too, since no window 2042 exists to show it in.
    const struct {
        // The cases include a letter without a prefix, a doubled prefix, and a run switch in
        // second place after an empty first argument. None of these may count as the run switch.
        const wchar_t* parameters;
        bool settings;
    } cases[] = {
        {L"", false},        {L"/a", false},      {L"s", false},       {L"--s", false},
        {L"\"\" /s", false}, {L"/c", true},       {L"/C", true},       {L"-c", true},
        {L"/c:2042", true},  {L"/p 2042", false}, {L"-P 2042", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "launcher parameters: [" << c.parameters << "]");
        // The emulator is in place although it must not start; otherwise its absence alone could
        // explain why nothing ran.
        PlaceFixtureEmulator();
        TempFolder current(L"launcher-cwd");
        // Settings cases end when the window is seen, and RunLauncher then terminates the
        // launcher. The others have no condition and must exit by themselves.
        LauncherRun run =
            RunBuiltLauncher(c.parameters, current.path, c.settings ? WindowWait : ExitWait,
                             nullptr, c.settings ? ShowsSettingsWindow : nullptr);
        if (c.settings) {
            ASSERT_TRUE(run.reached) << "no settings window (ended: " << run.exited << ")";
        } else {
            ASSERT_TRUE(run.exited);
            EXPECT_EQ(run.exitCode, 0u);
        }
        // The process count catches anything started, even briefly, while the missing record shows
        // specifically that the fixture never wrote one.
        EXPECT_EQ(run.processesStarted, 1u) << "only the launcher itself may have run";
        EXPECT_EQ(GetFileAttributesW(RecordPath().c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

TEST_F(LauncherSwitches, EmulatorWritesToTheLaunchersOutputAndError) {
    PlaceFixtureEmulator();
    TempFolder folder(L"launcher-out");
    const std::wstring outputPath = folder.path + L"output.txt";
    // The TRUE makes the handle inheritable. Without it the launcher could not receive the handle,
    // nor pass it on to the emulator.
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    HANDLE output =
        CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(output, INVALID_HANDLE_VALUE);
    LauncherRun run = RunBuiltLauncher(L"/s", folder.path, ExitWait, output);
    ASSERT_TRUE(run.exited);
    // Shows that the emulator ran, so that missing text below points to the output handles and not
    // to a failed start.
    ASSERT_FALSE(ReadRecord().empty());
    CloseHandle(output);
    const std::string written = ReadBytes(outputPath);
    EXPECT_NE(written.find("fixture standard output"), std::string::npos) << written;
    EXPECT_NE(written.find("fixture standard error"), std::string::npos) << written;
}

TEST_F(LauncherSwitches, MissingDataFolderEndsRunModeAtOnce) {
    // SetUp has removed the folder and this test places nothing; the check confirms that starting
    // point before the launcher runs.
    ASSERT_EQ(GetFileAttributesW(PrefixDataFolder().c_str()), INVALID_FILE_ATTRIBUTES);
    TempFolder current(L"launcher-cwd");
    LauncherRun run = RunBuiltLauncher(L"/s", current.path);
    ASSERT_TRUE(run.exited);
    // Having nothing to start still counts as a normal end, with exit code 0 and no further
    // process.
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.processesStarted, 1u);
}

std::wstring ProfileFolder() {
    wchar_t profile[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, 0, profile);
    return std::wstring(profile) + L"\\";
}

// Moves the file at path into folder and leaves a link to it in its place.
bool ReplaceByLink(const std::wstring& path, const std::wstring& folder) {
    const std::wstring moved = folder + path.substr(path.find_last_of(L'\\') + 1);
    return MoveFileW(path.c_str(), moved.c_str()) && MakeUnixLink(path, moved);
}

bool ReplaceByFolder(const std::wstring& path) {
    return DeleteFileW(path.c_str()) && CreateDirectoryW(path.c_str(), nullptr);
}

// A data folder without the emulator or its configuration as plain files
// of their own, as an uninstall half done leaves it, is no saver: /s starts
// nothing, so no emulator opens its prompt or writes its own configuration
// into the profile.
TEST_F(LauncherSwitches, RunModeNeedsTheEmulatorAndItsConfigurationAsPlainFiles) {
    const std::wstring folder = PrefixDataFolder();
    const std::wstring program = folder + L"DOSBox.exe", configuration = folder + L"dosbox.conf";
    const struct {
        const char* name;
        std::function<bool(const std::wstring& outside)> spoil;
    } cases[] = {
        {"no DOSBox.exe", [&](const std::wstring&) { return DeleteFileW(program.c_str()) != 0; }},
        {"no dosbox.conf",
         [&](const std::wstring&) { return DeleteFileW(configuration.c_str()) != 0; }},
        {"DOSBox.exe a folder", [&](const std::wstring&) { return ReplaceByFolder(program); }},
        {"dosbox.conf a folder",
         [&](const std::wstring&) { return ReplaceByFolder(configuration); }},
        {"DOSBox.exe a link",
         [&](const std::wstring& outside) { return ReplaceByLink(program, outside); }},
        {"dosbox.conf a link",
         [&](const std::wstring& outside) { return ReplaceByLink(configuration, outside); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ResetInstallState(true), "");
        ASSERT_EQ(InstallWithInstaller(), "");
        TempFolder outside(L"launcher-outside");
        ASSERT_TRUE(c.spoil(outside.path));
        const std::set<std::wstring> profile = ListingBelow(ProfileFolder());
        LauncherRun run = RunLauncher(PrefixSystemFolder() + L"Brimwater.scr", L"/s",
                                      PrefixSystemFolder(), ExitWait, FixtureWait);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(run.processesStarted, 1u) << "the saver started the emulator";
        const std::set<std::wstring> after = ListingBelow(ProfileFolder());
        EXPECT_TRUE(after == profile)
            << "the profile changed:" << ListingDifference(profile, after);
        ASSERT_EQ(ResetInstallState(true), "");
    }
}

// The processor time, in the kernel's clock ticks, that the Unix process
// whose command line holds `token` has used so far; -1 when it cannot be
// read. Wine itself reports none for another process. The pattern's
// brackets keep it from matching the script that looks for it.
long ProcessorTicks(const std::wstring& token) {
    TempFolder folder(L"launcher-ticks");
    const std::wstring out = folder.path + L"ticks.txt";
    const std::wstring pattern = L"[" + token.substr(0, 1) + L"]" + token.substr(1);
    if (!RunUnixScript(
            L"p=$(pgrep -f " + ShellWord(pattern) +
            L") && [ $(echo $p | wc -w) = 1 ] && awk '{print $14 + $15}' /proc/$p/stat > " +
            ShellWord(UnixPath(out))))
        return -1;
    const std::string ticks = ReadBytes(out);
    return ticks.empty() ? -1 : atol(ticks.c_str());
}

BOOL CALLBACK CountWindowOf(HWND window, LPARAM found) {
    auto* count = reinterpret_cast<std::pair<DWORD, int>*>(found);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == count->first) ++count->second;
    return TRUE;
}

// How many top-level windows, shown or not, the process has.
int TopWindowsOf(DWORD processId) {
    std::pair<DWORD, int> count(processId, 0);
    EnumWindows(CountWindowOf, reinterpret_cast<LPARAM>(&count));
    return count.second;
}

// The emulator's process behind its window, to watch and, at scope exit, end.
void HoldEmulator(HWND window, StartedProgram& emulator) {
    GetWindowThreadProcessId(window, &emulator.process.id);
    emulator.process.handle = OpenProcess(
        SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, emulator.process.id);
}

// Installed by the real installer and started as Windows starts a saver:
// the real emulator comes up from the data folder and runs the kit's start-up
// lines. Windows reads the saver's end from its process, so the launcher
// lives as long as the emulator: once a key has ended the DOS program they
// start, the emulator ends by itself and the launcher right after it, both
// with code 0.
TEST_F(LauncherSwitches, InstalledSaverStartsTheRealEmulator) {
    ASSERT_EQ(InstallWithInstaller(), "");
    const std::wstring saver = PrefixSystemFolder() + L"Brimwater.scr";
    ASSERT_TRUE(ReadBytes(saver) == ReadBytes(ArtefactPath("BRIMWATER_LAUNCHER")))
        << "the installer did not put this launcher build in place";

    // A full-screen window left standing would cover the next tests' windows:
    // the job ends whatever is left of the saver.
    Job job;
    StartedProgram launcher;
    // Run mode takes the first parameter only: the second names this run.
    const std::wstring token = L"bw-run-" + std::to_wstring(GetTickCount());
    ASSERT_TRUE(job.Start(saver, L"/s " + token, PrefixSystemFolder(), launcher.process));
    // The emulator names the program it runs in its title.
    std::wstring title;
    HWND emulator = WaitForEmulatorRunningWin(WindowWait, &title);
    ASSERT_TRUE(emulator) << "the emulator never ran WIN: its window's title is " << Utf8(title);
    StartedProgram emulatorProcess;
    HoldEmulator(emulator, emulatorProcess);
    ASSERT_TRUE(emulatorProcess.process.handle);
    wchar_t image[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    ASSERT_TRUE(QueryFullProcessImageNameW(emulatorProcess.process.handle, 0, image, &length));
    EXPECT_EQ(std::wstring(image), PrefixDataFolder() + L"DOSBox.exe");
    // Well into the scene, the saver is still running, with no window of
    // its own, and has used no processor time while it waited.
    const long ticksBefore = ProcessorTicks(token);
    Sleep(SceneWait);
    EXPECT_EQ(WaitForSingleObject(launcher.process.handle, 0), DWORD(WAIT_TIMEOUT))
        << "the launcher ended while its scene still shows";
    const long ticksAfter = ProcessorTicks(token);
    EXPECT_GE(ticksBefore, 0) << "the launcher's processor time cannot be read";
    EXPECT_EQ(ticksAfter, ticksBefore) << "the launcher used the processor while it waited";
    EXPECT_EQ(TopWindowsOf(launcher.process.id), 0);
    EXPECT_EQ(job.ProcessesStarted(), 2u) << "the launcher and the emulator, nothing else";
    EXPECT_TRUE(SaveScreenshot(ScreenshotFolder() + L"launcher_run_mode.png"));

    ASSERT_TRUE(PressKeyUntilEnded(emulator, emulatorProcess.process.handle, ExitWait))
        << "the emulator did not end by itself";
    DWORD exitCode = 0xDEAD;
    EXPECT_TRUE(WaitForExit(emulatorProcess.process, 0, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    exitCode = 0xDEAD;
    EXPECT_TRUE(WaitForExit(launcher.process, EndedWithinOneSecond, &exitCode))
        << "the launcher did not end within a second of its emulator";
    EXPECT_EQ(exitCode, 0u);
}

// Two savers a second apart, as a second time-out or a click on Preview
// starts them: only the first starts the emulator and the second ends at
// once; one key ends the scene and the first saver with it; and the next
// saver starts the scene again.
TEST_F(LauncherSwitches, OneSaverAtATime) {
    ASSERT_EQ(InstallWithInstaller(), "");
    const std::wstring saver = PrefixSystemFolder() + L"Brimwater.scr";
    Job job;
    StartedProgram first, second;
    ASSERT_TRUE(job.Start(saver, L"/s", PrefixSystemFolder(), first.process));
    Sleep(1000);
    ASSERT_TRUE(job.Start(saver, L"/s", PrefixSystemFolder(), second.process));
    HWND window = WaitForEmulatorRunningWin(WindowWait);
    ASSERT_TRUE(window) << "the emulator never ran WIN";
    // Long enough for a second emulator to be counted too.
    Sleep(SceneWait);
    EXPECT_EQ(job.ProcessesStarted(), 3u) << "two savers and one emulator, in all";
    EXPECT_EQ(job.ProcessesRunning(), 2u) << "the first saver and its emulator";
    EXPECT_EQ(WaitForSingleObject(first.process.handle, 0), DWORD(WAIT_TIMEOUT));
    DWORD exitCode = 0xDEAD;
    EXPECT_TRUE(WaitForExit(second.process, 0, &exitCode)) << "the second saver is still running";
    EXPECT_EQ(exitCode, 0u);

    PressKey(window, VK_SPACE);
    EXPECT_TRUE(WaitUntil([&] { return job.ProcessesRunning() == 0; }, ExitWait))
        << job.ProcessesRunning() << " processes still run after one key";
    EXPECT_TRUE(WaitForExit(first.process, 0, &exitCode));
    EXPECT_EQ(exitCode, 0u);

    Job again;
    StartedProgram third, emulator;
    ASSERT_TRUE(again.Start(saver, L"/s", PrefixSystemFolder(), third.process));
    window = WaitForEmulatorRunningWin(WindowWait);
    ASSERT_TRUE(window) << "a saver after the first one ended starts no scene";
    HoldEmulator(window, emulator);
    EXPECT_TRUE(PressKeyUntilEnded(window, emulator.process.handle, ExitWait));
    EXPECT_TRUE(WaitForExit(third.process, ExitWait, &exitCode));
    EXPECT_EQ(exitCode, 0u);
}

// The emulator runs in the data folder: the logs it writes into its current
// folder never land in the folder the saver was started from, not even
// through a link planted there to another user's file.
TEST_F(LauncherSwitches, EmulatorLogsNeverLandWhereTheSaverStarted) {
    ASSERT_EQ(InstallWithInstaller(), "");
    TempFolder current(L"launcher-cwd"), outside(L"launcher-outside");
    const std::wstring link = current.path + L"stdout.txt", notes = outside.path + L"notes.txt";
    const std::string text = "Another user's notes.\r\n";
    ASSERT_TRUE(WriteBytes(notes, text));
    ASSERT_TRUE(MakeUnixLink(link, notes));
    AtScopeExit removeLink{[&] { RemoveFromUnixSide(link); }};
    const std::set<std::wstring> before = ListingBelow(current.path);

    Job job;
    StartedProgram launcher, emulator;
    ASSERT_TRUE(
        job.Start(PrefixSystemFolder() + L"Brimwater.scr", L"/s", current.path, launcher.process));
    HWND window = WaitForEmulatorRunningWin(WindowWait);
    ASSERT_TRUE(window) << "the emulator never ran WIN";
    HoldEmulator(window, emulator);
    EXPECT_TRUE(PressKeyUntilEnded(window, emulator.process.handle, ExitWait));
    EXPECT_TRUE(WaitForExit(launcher.process, ExitWait, nullptr));

    EXPECT_EQ(ReadBytes(notes), text) << "the emulator wrote through the link";
    const std::set<std::wstring> after = ListingBelow(current.path);
    EXPECT_TRUE(after == before) << "the folder changed:" << ListingDifference(before, after);
    // Its log went to the data folder instead.
    const std::string log = ReadBytes(PrefixDataFolder() + L"stdout.txt");
    EXPECT_NE(log.find("config file " + Utf8(PrefixDataFolder()) + "dosbox.conf"),
              std::string::npos)
        << log;
}

// --- What the executable carries and imports -------------------------------

std::vector<uint8_t> ResourceBytes(HMODULE module, const wchar_t* type, int id) {
    // The language is given explicitly: English (9) with the US sublanguage (1) makes (1 << 10) |
    // 9 = 1033, the number in the failure messages. An empty vector means the resource was not
    // found.
    HRSRC found = FindResourceExW(module, type, MAKEINTRESOURCEW(id),
                                  MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (!found) return {};
    // The pointer leads into the loaded module, so the bytes are copied out and stay valid after
    // the module is freed.
    const auto* start = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
    return std::vector<uint8_t>(start, start + SizeofResource(module, found));
}

// Reads two bytes with the low one first, so 08 00 gives 8. None of these three readers checks its
// range; callers have to make sure the bytes exist.
uint16_t Word(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t Dword(const std::vector<uint8_t>& b, size_t at) {
    // The low word comes first as well: 28 00 00 00 gives 40.
    return Word(b, at) | Word(b, at + 2) << 16;
}
// PNG stores its numbers with the high byte first, so 00 00 01 00 gives 256 here.
uint32_t BigEndian(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// A resource type is either a number or a string. String types are recorded as -1, so an
// unexpected one still shows up in the list and breaks the comparison. Returning TRUE continues
// the enumeration.
BOOL CALLBACK CollectType(HMODULE, LPWSTR type, LONG_PTR list) {
    if (IS_INTRESOURCE(type))
        reinterpret_cast<std::vector<int>*>(list)->push_back(int(uintptr_t(type)));
    else
        reinterpret_cast<std::vector<int>*>(list)->push_back(-1);
    return TRUE;
}

BOOL CALLBACK CountName(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// Maps the launcher as data and image resource, so none of its code runs and its imports are not
// loaded. The destructor frees the module even when an ASSERT leaves the test early.
struct LauncherModule {
    HMODULE module = LoadLibraryExW(ArtefactPath("BRIMWATER_LAUNCHER").c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ~LauncherModule() {
        if (module) FreeLibrary(module);
    }
};

TEST(LauncherResources, OnlyIconsAndManifestNoVersionBlock) {
    LauncherModule launcher;
    ASSERT_TRUE(launcher.module);
    std::vector<int> types;
    EnumResourceTypesW(launcher.module, CollectType, LONG_PTR(&types));
    // Sorting makes the comparison independent of the order in which the types are enumerated.
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<int>{3 /* icon */, 14 /* icon group */, 24 /* manifest */}));
    int manifests = 0;
    EnumResourceNamesW(launcher.module, MAKEINTRESOURCEW(24), CountName, LONG_PTR(&manifests));
    EXPECT_EQ(manifests, 1);
}

TEST(LauncherResources, IconGroupHoldsTheEightImagesInOrder) {
    LauncherModule launcher;
    ASSERT_TRUE(launcher.module);
    const std::vector<uint8_t> group = ResourceBytes(launcher.module, RT_GROUP_ICON, 1);
    ASSERT_GE(group.size(), 6u) << "no icon group 1 in language 1033";
    const struct {
        int side, bits;
    } images[] = {{16, 8}, {22, 8}, {24, 8}, {32, 4}, {48, 4}, {40, 4}, {64, 4}, {256, 32}};
    // An icon group starts with a 6-byte header whose last word is the image count, followed by 14
    // bytes for each image. Eight images therefore take 6 + 8 * 14 = 118 bytes, and with that size
    // confirmed the reads in the loop stay in range.
    ASSERT_EQ(Word(group, 4), 8);
    ASSERT_EQ(group.size(), 6u + 8 * 14);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(testing::Message() << "image " << i + 1);
        // The third image (i = 2), for example, has its entry at 6 + 28 = 34. Within an entry,
        // width and height are bytes 0 and 1, the bit depth is at 6, the data size at 8 and the
        // icon's resource id at 12.
        const size_t entry = 6 + 14 * i;
        // Width and height have one byte each, so 256 is stored as 0, which is what 256 & 0xFF
        // gives.
        EXPECT_EQ(group[entry], images[i].side & 0xFF);
        EXPECT_EQ(group[entry + 1], images[i].side & 0xFF);
        EXPECT_EQ(Word(group, entry + 6), images[i].bits);
        EXPECT_EQ(Word(group, entry + 12), i + 1) << "icon resources 1 to 8, in order";
        const std::vector<uint8_t> image = ResourceBytes(launcher.module, RT_ICON, i + 1);
        ASSERT_FALSE(image.empty()) << "no icon resource in language 1033";
        // The size announced in the group has to match the icon resource it refers to.
        EXPECT_EQ(image.size(), Dword(group, entry + 8));
        if (images[i].side == 256) {
            // PNG: signature, then IHDR with width, height, depth 8, colour type 6 (RGBA).
            ASSERT_GE(image.size(), 33u);
            // Compares the first four of the eight signature bytes. IHDR data begins at 16, after
            // the signature, a 4-byte length and a 4-byte type; width and height take four bytes
            // each, which puts depth at 24 and colour type at 25.
            EXPECT_EQ(BigEndian(image, 0), 0x89504E47u);
            EXPECT_EQ(BigEndian(image, 16), 256u);
            EXPECT_EQ(BigEndian(image, 20), 256u);
            EXPECT_EQ(image[24], 8);
            EXPECT_EQ(image[25], 6);
        } else {
            ASSERT_GE(image.size(), 40u);
            EXPECT_EQ(Dword(image, 0), 40u) << "a BITMAPINFOHEADER";
            // Width is at offset 4, height at 8 and bit depth at 14. The height covers the colour
            // rows and the mask rows together, so a 32-pixel icon states 64.
            EXPECT_EQ(Dword(image, 4), uint32_t(images[i].side));
            EXPECT_EQ(Dword(image, 8), uint32_t(2 * images[i].side)) << "image and mask";
            EXPECT_EQ(Word(image, 14), images[i].bits);
        }
    }
}

TEST(LauncherResources, ManifestAsksForNoElevation) {
    LauncherModule launcher;
    ASSERT_TRUE(launcher.module);
    const std::vector<uint8_t> bytes = ResourceBytes(launcher.module, MAKEINTRESOURCEW(24), 1);
    ASSERT_FALSE(bytes.empty()) << "no manifest 1 in language 1033";
    const std::string manifest(bytes.begin(), bytes.end());
    for (const char* absent : {"requestedExecutionLevel", "trustInfo"})
        EXPECT_EQ(manifest.find(absent), std::string::npos) << absent;
    // These are exact text matches, so even a change of spacing or attribute order in the manifest
    // fails the test.
    for (const char* present :
         {"<assemblyIdentity type=\"win32\" name=\"CompanyName.ProductName.YourApp\" "
          "version=\"1.0.0.0\" processorArchitecture=\"X86\"/>",
          "<description></description>",
          "<assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" "
          "version=\"6.0.0.0\" processorArchitecture=\"X86\" "
          "publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>",
          "<dpiAware "
          "xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>"})
        EXPECT_NE(manifest.find(present), std::string::npos) << present;
}

// The DLL names of the import table, read from the file itself.
std::vector<std::string> ImportedDlls(const std::vector<uint8_t>& pe, uint16_t* subsystem) {
    std::vector<std::string> names;
    // The dword at 0x3C gives the position of the PE header. The caller has to make sure that the
    // file is long enough to read it.
    const uint32_t header = Dword(pe, 0x3C);
    // 0xF8 is the signature (4), the file header (20) and a 32-bit optional header with sixteen
    // data directories (224). A file that fails this check yields no names and leaves `subsystem`
    // untouched.
    if (header + 0xF8 > pe.size() || Dword(pe, header) != 0x00004550) return names;
    const uint16_t sections = Word(pe, header + 6);
    const uint16_t optionalSize = Word(pe, header + 20);
    const uint32_t optional = header + 24;
    *subsystem = Word(pe, optional + 68);
    // The offset applies to 32-bit images, where the data directories begin at 96 and take 8 bytes
    // each: 96 + 8 = 104. A 64-bit image has them at 112.
    const uint32_t importRva = Dword(pe, optional + 104); // data directory 1
    // Turns an address in the loaded image into a position in the file by finding the section that
    // holds it. With a section at 0x2000 stored at 0x800 in the file, 0x2010 becomes 0x810. The
    // result 0 means that no section holds the address.
    auto fileOffset = [&](uint32_t rva) -> uint32_t {
        for (uint16_t s = 0; s < sections; ++s) {
            const uint32_t at = optional + optionalSize + 40 * s;
            const uint32_t virtualAddress = Dword(pe, at + 12), rawSize = Dword(pe, at + 16);
            if (rva >= virtualAddress && rva < virtualAddress + rawSize)
                return rva - virtualAddress + Dword(pe, at + 20);
        }
        return 0;
    };
    // Import descriptors are 20 bytes each, with the address of the DLL name at 12. The list ends
    // at a descriptor without a name, and the size check keeps the reads within the file if that
    // end never comes.
    for (uint32_t at = fileOffset(importRva); at && at + 20 <= pe.size(); at += 20) {
        const uint32_t nameRva = Dword(pe, at + 12);
        if (!nameRva) break;
        const uint32_t name = fileOffset(nameRva);
        std::string dll;
        // Names are lowered because the case in an import table varies, while the test's list is
        // in lower case. A name that cannot be located is added as an empty string, which is not
        // on that list.
        for (uint32_t i = name; i && i < pe.size() && pe[i]; ++i)
            dll += char(tolower(pe[i]));
        names.push_back(dll);
    }
    return names;
}

TEST(LauncherImports, GuiProgramImportingSystemDllsOnly) {
    const std::string file = ReadBytes(ArtefactPath("BRIMWATER_LAUNCHER"));
    const std::vector<uint8_t> pe(file.begin(), file.end());
    // The header position occupies bytes 0x3C to 0x3F, so ImportedDlls needs at least this much.
    ASSERT_GT(pe.size(), 0x40u);
    uint16_t subsystem = 0;
    const std::vector<std::string> dlls = ImportedDlls(pe, &subsystem);
    // As a GUI program the launcher gets no console window when it is started. The initial 0 fails
    // here if the file could not be parsed.
    EXPECT_EQ(subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    // Proves that the import table was really read; with an empty list the loop below would check
    // nothing and pass.
    ASSERT_NE(std::find(dlls.begin(), dlls.end(), "kernel32.dll"), dlls.end());
    // DLLs every Windows since 7 has in its system folder.
    const std::vector<std::string> system = {
        "advapi32.dll", "comctl32.dll", "gdi32.dll",   "gdiplus.dll",  "kernel32.dll",
        "msimg32.dll",  "msvcrt.dll",   "ole32.dll",   "oleaut32.dll", "shell32.dll",
        "shlwapi.dll",  "user32.dll",   "uxtheme.dll", "winmm.dll"};
    for (const std::string& dll : dlls)
        EXPECT_NE(std::find(system.begin(), system.end(), dll), system.end()) << dll;
}
} // namespace
