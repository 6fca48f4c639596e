// Both programs when the shell cannot tell the user's profile folder, in a
// prefix of their own: its profiles folder is set to a drive that does not
// exist, so the lookup fails as it does on a machine whose profiles were
// moved. Every path built on the missing drive root would be relative to the
// current folder, which here holds a data folder and a system folder of its
// own; the data folder's files also stand bare in the current folder, the
// launcher's own folder and a folder of the program search path, where a
// relative path or the search would find them. Neither program may write
// anything anywhere, start anything, or take anything from there.
#include "e2e.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <functional>
#include <set>
#include <string>

namespace {
const DWORD kWait = 20000;
const wchar_t kProfileList[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
const wchar_t kCurrentFolder[] = L"C:\\brimwater-no-profile\\";
// The launcher is run from a folder of its own, and a folder of the program
// search path is added: with a relative data folder, the emulator would be
// looked for in both as well as in the current folder.
const wchar_t kSaverFolder[] = L"C:\\brimwater-no-profile-saver\\";
const wchar_t kPathFolder[] = L"C:\\brimwater-no-profile-path\\";

std::wstring Launcher() { return std::wstring(kSaverFolder) + L"Brimwater.scr"; }

// A file the build puts beside this test.
std::wstring BesideThisTest(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + name;
}

// The profiles folder on a drive that does not exist, until destroyed.
struct ProfilesFolderMoved {
    std::wstring saved;
    ProfilesFolderMoved() {
        wchar_t value[MAX_PATH] = {};
        DWORD size = sizeof(value);
        RegGetValueW(HKEY_LOCAL_MACHINE, kProfileList, L"ProfilesDirectory",
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value, &size);
        saved = value;
        Set(L"D:\\Users");
    }
    ~ProfilesFolderMoved() { Set(saved); }
    static void Set(const std::wstring& value) {
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, kProfileList, L"ProfilesDirectory", REG_EXPAND_SZ,
                        value.c_str(), DWORD((value.size() + 1) * sizeof(wchar_t)));
    }
};

// A program started in kCurrentFolder inside a job, so that the job's
// accounting tells whether it started anything, however briefly. Ended with
// its job when it goes.
struct JobProgram : StartedProgram {
    Job job;
    JobProgram(const std::wstring& exe, const std::wstring& params) {
        job.Start(exe, params, kCurrentFolder, process);
    }
    // Ends with code 0, having started nothing.
    void ExpectEndsAlone() {
        DWORD code = 1;
        EXPECT_TRUE(WaitForExit(process, kWait, &code)) << "still running";
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(job.ProcessesStarted(), 1u) << "only the program itself may have run";
    }
};

HWND FindMessageBox(DWORD processId) {
    HWND box = FindTopWindow(processId, kMessageTitle);
    wchar_t name[64] = {};
    if (box) GetClassNameW(box, name, 64);
    return box && std::wstring(name) == L"#32770" && IsWindowVisible(box) ? box : nullptr;
}

// Waits for the settings window's message box and closes it.
void ExpectMessageAndClose(DWORD processId, const char* when) {
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = FindMessageBox(processId)) != nullptr; }, kWait))
        << "no message " << when;
    bool saysSo = false;
    for (const ChildInfo& child : ListChildren(box))
        saysSo = saysSo || child.text == kUnopenableFileText;
    EXPECT_TRUE(saysSo) << when;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitUntil([&] { return FindMessageBox(processId) == nullptr; }, kWait));
}

class NoProfile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The first program of a Wine session to ask for the desktop starts
        // the process that serves it: this one, not the programs watched.
        ASSERT_NE(GetDesktopWindow(), nullptr);
        wchar_t profile[MAX_PATH] = {};
        ASSERT_TRUE(FAILED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, 0, profile)))
            << "the profile lookup still gives " << Utf8(profile);
        // What a saver installed relative to the current folder would find,
        // and a bare data folder's files wherever a relative path or the
        // program search would find them.
        for (const wchar_t* folder : {kCurrentFolder, kSaverFolder, kPathFolder}) {
            RemoveTree(folder);
            ASSERT_TRUE(CreateDirectoryW(folder, nullptr)) << Utf8(folder);
        }
        const std::wstring here = kCurrentFolder;
        for (const wchar_t* folder : {L"Quillmar", L"Quillmar\\WINDOWS", L"Windows",
                                      L"Windows\\system32", L"Windows\\SysWOW64"})
            ASSERT_TRUE(CreateDirectoryW((here + folder).c_str(), nullptr)) << Utf8(folder);
        for (const std::wstring& data :
             {here + L"Quillmar\\", here, std::wstring(kSaverFolder), std::wstring(kPathFolder)}) {
            CreateDirectoryW((data + L"WINDOWS").c_str(), nullptr);
            ASSERT_TRUE(CopyFileW(BesideThisTest(L"fixture_emulator.exe").c_str(),
                                  (data + L"DOSBox.exe").c_str(), FALSE));
            ASSERT_TRUE(WriteBytes(data + L"dosbox.conf", "[sdl]\r\n"));
            ASSERT_TRUE(WriteBytes(data + L"WINDOWS\\PLOVERIX.INI", "Sounds=1\r\n"));
        }
        ASSERT_TRUE(WriteBytes(here + L"Windows\\system32\\Brimwater.scr", "MZ"));
        ASSERT_TRUE(WriteBytes(here + L"Windows\\SysWOW64\\Brimwater.scr", "MZ"));
        ASSERT_TRUE(
            CopyFileW(ArtefactPath("BRIMWATER_LAUNCHER").c_str(), Launcher().c_str(), FALSE));
        path_.resize(GetEnvironmentVariableW(L"PATH", nullptr, 0));
        GetEnvironmentVariableW(L"PATH", &path_[0], DWORD(path_.size()));
        path_.resize(wcslen(path_.c_str()));
        SetEnvironmentVariableW(L"PATH", (std::wstring(kPathFolder) + L";" + path_).c_str());
        here_ = ListingBelow(kCurrentFolder);
        drive_ = ListingBelow(L"C:\\");
    }
    void TearDown() override {
        const std::set<std::wstring> here = ListingBelow(kCurrentFolder);
        EXPECT_TRUE(here == here_)
            << "the current folder changed:" << ListingDifference(here_, here);
        const std::set<std::wstring> drive = ListingBelow(L"C:\\");
        EXPECT_TRUE(drive == drive_) << "the drive changed:" << ListingDifference(drive_, drive);
        SetEnvironmentVariableW(L"PATH", path_.c_str());
        for (const wchar_t* folder : {kCurrentFolder, kSaverFolder, kPathFolder})
            RemoveTree(folder);
    }

    ProfilesFolderMoved moved_;
    std::set<std::wstring> here_, drive_;
    std::wstring path_;
};

TEST_F(NoProfile, InstallerOffersToInstallAndWritesNothing) {
    JobProgram installer(ArtefactPath("BRIMWATER_INSTALLER"), L"");
    ASSERT_TRUE(installer.process.handle);
    HWND window = WaitForTopWindow(installer.process.id, kInstallerTitle, kWait);
    ASSERT_NE(window, nullptr);
    HWND install = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (install = ShownChild(window, InstallButton)); }, kWait))
        << "the window does not offer to install";
    EXPECT_EQ(FindChild(ListChildren(window), UninstallButton), nullptr)
        << "a saver below the current folder counted as installed";
    ClickButton(install);
    HWND close = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (close = ShownChild(window, CloseButton)); }, kWait));
    EXPECT_TRUE(ShownChild(window, InstallFailedText));
    EXPECT_TRUE(ShownChild(window, InstallFailedHintText));
    EXPECT_FALSE(ShownChild(window, InstalledText));
    ClickButton(close);
    installer.ExpectEndsAlone();
}

TEST_F(NoProfile, RunModeStartsNothing) {
    JobProgram launcher(Launcher(), L"/s");
    ASSERT_TRUE(launcher.process.handle);
    launcher.ExpectEndsAlone();
}

TEST_F(NoProfile, SettingsModeSaysItCannotOpenTheFile) {
    JobProgram launcher(Launcher(), L"/c");
    ASSERT_TRUE(launcher.process.handle);
    ExpectMessageAndClose(launcher.process.id, "when the window is built");
    if (HasFatalFailure()) return;
    HWND window = WaitForTopWindow(launcher.process.id, kSettingsTitle, kWait);
    ASSERT_NE(window, nullptr);
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = ShownChild(window, SoundCheckBox)); }, kWait));
    EXPECT_NE(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED)
        << "the settings file below the current folder was read";
    ClickButton(box);
    ExpectMessageAndClose(launcher.process.id, "on a click");
    PostMessageW(window, WM_CLOSE, 0, 0);
    launcher.ExpectEndsAlone();
}

TEST_F(NoProfile, PreviewDrawsAsUsual) {
    HWND host = CreateWindowExW(0, L"Static", L"Preview host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                                40, 200, 150, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    JobProgram launcher(Launcher(), L"/p " + std::to_wstring(uintptr_t(host)));
    ASSERT_TRUE(launcher.process.handle);
    HWND preview = nullptr;
    EXPECT_TRUE(PumpUntil(
        [&] {
            for (const ChildInfo& child : ListChildren(host)) {
                DWORD owner = 0;
                GetWindowThreadProcessId(child.hwnd, &owner);
                if (owner == launcher.process.id && child.visible) preview = child.hwnd;
            }
            return preview != nullptr;
        },
        kWait))
        << "the preview never showed in its host";
    if (preview) PostMessageW(preview, WM_CLOSE, 0, 0);
    PumpUntil([&] { return WaitForSingleObject(launcher.process.handle, 0) == WAIT_OBJECT_0; },
              kWait);
    launcher.ExpectEndsAlone();
    DestroyWindow(host);
}
} // namespace
