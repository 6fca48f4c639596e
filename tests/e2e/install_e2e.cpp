// The real installer under Wine, started with nothing installed: a press of
// "Install Screen Saver" puts the launcher build at the saver's path and the
// whole data kit below C:\Quillmar\, leaves no temporary archive, and the
// window shows the finished state; Close ends it with exit code 0.
#include "e2e.h"
#include "install_hostile_tree.h"
#include "temp_folder.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace {
const DWORD kStartTimeout = 20000, kActionTimeout = 60000, kExitTimeout = 10000;
// The files the build packed, by path below the data folder: the kit folder
// as the build laid it out.
std::map<std::wstring, std::string> KitFiles() {
    const std::wstring kit = ArtefactPath("BRIMWATER_KIT_FOLDER") + L"\\Quillmar\\";
    std::map<std::wstring, std::string> files;
    for (const std::wstring& path : TreeContents(kit))
        if (path.back() != L'\\') files[path] = ReadBytes(kit + path);
    return files;
}

std::wstring TempArchivePath() {
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, folder);
    wchar_t longFolder[MAX_PATH + 1] = {};
    GetLongPathNameW(folder, longFolder, MAX_PATH + 1);
    return std::wstring(longFolder) + L"Quillmar.zip";
}

// What DataFolder holds once the kit is installed: its files and folders.
std::set<std::wstring> KitTree(const std::map<std::wstring, std::string>& kit) {
    std::set<std::wstring> tree = {L"MORVEN\\", L"MORVEN\\PLOVERIX\\", L"WINDOWS\\",
                                   L"WINDOWS\\SYSTEM\\", L"WINDOWS\\TEMP\\"};
    for (const auto& file : kit)
        tree.insert(file.first);
    return tree;
}

bool Shown(HWND window, int id) { return ShownChild(window, id) != nullptr; }

// Starts the real installer (from `exe`), presses Install and waits until
// the action has finished; the window, or null when any step failed.
HWND PressInstall(StartedProgram& installer, const std::wstring& exe) {
    if (!StartProgram(exe, L"", installer.process)) return nullptr;
    HWND window = WaitForTopWindow(installer.process.id, kInstallerTitle, kStartTimeout);
    HWND install = nullptr;
    if (!window ||
        !WaitUntil([&] { return (install = ShownChild(window, InstallButton)) != nullptr; },
                   kStartTimeout))
        return nullptr;
    ClickButton(install);
    if (!WaitUntil([&] { return Shown(window, CloseButton); }, kActionTimeout)) return nullptr;
    return window;
}

// Presses Close and expects the installer to end with code 0.
void CloseInstaller(StartedProgram& installer, HWND window) {
    ClickButton(ShownChild(window, CloseButton));
    DWORD code = 1;
    ASSERT_TRUE(WaitForExit(installer.process, kExitTimeout, &code));
    EXPECT_EQ(code, 0u);
}

std::wstring SaverPath() { return PrefixSystemFolder() + L"Brimwater.scr"; }
} // namespace

TEST(InstallEndToEnd, PressingInstallPutsEverythingInPlace) {
    ASSERT_EQ(ResetInstallState(), "");
    const std::wstring tempArchive = TempArchivePath();
    AtScopeExit cleanUp{[] { ResetInstallState(); }};
    const auto kit = KitFiles();
    ASSERT_TRUE(kit.count(L"WINDOWS\\NCDINFO.INI") && kit.count(L"dosbox.conf"));

    StartedProgram installer;
    ASSERT_TRUE(StartProgram(ArtefactPath("BRIMWATER_INSTALLER"), L"", installer.process));
    HWND window = WaitForTopWindow(installer.process.id, kInstallerTitle, kStartTimeout);
    ASSERT_NE(window, nullptr);
    auto shown = [&](int id) {
        const auto children = ListChildren(window);
        const ChildInfo* child = FindChild(children, id);
        return child && child->visible;
    };
    ASSERT_TRUE(WaitUntil([&] { return shown(InstallButton); }, kStartTimeout));
    {
        const auto children = ListChildren(window);
        const ChildInfo* install = FindChild(children, InstallButton);
        ASSERT_NE(install, nullptr);
        EXPECT_EQ(install->text, InstallerText(InstallButton));
        ClickButton(install->hwnd);
    }
    ASSERT_TRUE(WaitUntil([&] { return shown(CloseButton); }, kActionTimeout))
        << "the install action never finished";
    const std::wstring shots = ScreenshotFolder();
    if (!shots.empty()) {
        EXPECT_TRUE(SaveScreenshot(shots + L"install-finished.png"));
    }

    // The window's finished state.
    const auto children = ListChildren(window);
    for (const auto& expected : std::vector<std::pair<int, bool>>{{InstallButton, false},
                                                                  {InstallingText, false},
                                                                  {CloseButton, true},
                                                                  {InstalledText, true},
                                                                  {RerunHintText, true},
                                                                  {InstallFailedText, false},
                                                                  {InstallFailedHintText, false}}) {
        const ChildInfo* child = FindChild(children, expected.first);
        ASSERT_NE(child, nullptr) << "control " << expected.first;
        EXPECT_EQ(child->visible, expected.second) << "control " << expected.first;
    }
    EXPECT_EQ(FindChild(children, InstalledText)->text, InstallerText(InstalledText));
    EXPECT_EQ(FindChild(children, RerunHintText)->text, InstallerText(RerunHintText));

    // What reached the disk.
    const std::wstring saver = PrefixSystemFolder() + L"Brimwater.scr";
    EXPECT_TRUE(ReadBytes(saver) == ReadBytes(ArtefactPath("BRIMWATER_LAUNCHER")))
        << "the saver file is not the launcher build";
    // On 64-bit Windows the 32-bit saver belongs in SysWOW64 and nowhere else.
    EXPECT_EQ(SystemFoldersHolding(L"Brimwater.scr"),
              std::set<std::wstring>{PrefixIs64Bit() ? L"syswow64" : L"system32"});
    const std::wstring data = PrefixDataFolder();
    std::set<std::wstring> tree = {L"MORVEN\\", L"MORVEN\\PLOVERIX\\", L"WINDOWS\\",
                                   L"WINDOWS\\SYSTEM\\", L"WINDOWS\\TEMP\\"};
    for (const auto& file : kit) {
        tree.insert(file.first);
        EXPECT_TRUE(ReadBytes(data + file.first) == file.second) << Utf8(file.first) << " differs";
    }
    EXPECT_EQ(TreeContents(data), tree) << "WINDOWS\\TEMP holds nothing, nothing else arrives";
    EXPECT_TRUE(tree.count(L"WINDOWS\\NCDINFO.INI") &&
                ReadBytes(data + L"WINDOWS\\NCDINFO.INI").empty());
    EXPECT_EQ(GetFileAttributesW(tempArchive.c_str()), INVALID_FILE_ATTRIBUTES)
        << Utf8(tempArchive) << " was left behind";

    const ChildInfo* close = FindChild(children, CloseButton);
    EXPECT_EQ(close->text, InstallerText(CloseButton));
    ClickButton(close->hwnd);
    DWORD code = 1;
    ASSERT_TRUE(WaitForExit(installer.process, kExitTimeout, &code));
    EXPECT_EQ(code, 0u);
}

// Over a data folder that any user could have filled before, with one file
// in it held open without sharing, as a running program holds it: the
// install fails, writes no saver file, and so the next run offers the
// install again; once the file is let go, that run leaves exactly the kit,
// and the saver shows its scene.
TEST(InstallEndToEnd, OverAFilledDataFolderInstallsExactlyTheKitOnceNothingHoldsIt) {
    ASSERT_EQ(ResetInstallState(true), "");
    AtScopeExit cleanUp{[] { ResetInstallState(true); }};
    const auto kit = KitFiles();
    const std::wstring data = PrefixDataFolder();
    ASSERT_TRUE(CreateDirectoryW(data.c_str(), nullptr));
    TreeFixture fixture;
    ASSERT_TRUE(fixture.Build(data, kHostileTree, L""));
    HANDLE held = CreateFileW((data + L"WINDOWS\\WIN.BAT").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    AtScopeExit release{[&] {
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    }};
    {
        StartedProgram installer;
        HWND window = PressInstall(installer, ArtefactPath("BRIMWATER_INSTALLER"));
        ASSERT_NE(window, nullptr) << "the install action never finished";
        EXPECT_TRUE(Shown(window, InstallFailedText));
        EXPECT_FALSE(Shown(window, InstalledText));
        CloseInstaller(installer, window);
    }
    EXPECT_TRUE(SystemFoldersHolding(L"Brimwater.scr").empty()) << "the saver file was written";
    for (const wchar_t* name : {L"DOSBox.exe", L"dosbox.conf", L"WINDOWS\\PLOVERIX.INI"})
        EXPECT_EQ(GetFileAttributesW((data + name).c_str()), INVALID_FILE_ATTRIBUTES)
            << Utf8(name) << " was written";

    CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
    {
        StartedProgram installer;
        HWND window = PressInstall(installer, ArtefactPath("BRIMWATER_INSTALLER"));
        ASSERT_NE(window, nullptr) << "the rerun offered no install, or never finished";
        EXPECT_TRUE(Shown(window, InstalledText));
        EXPECT_FALSE(Shown(window, InstallFailedText));
        CloseInstaller(installer, window);
    }
    EXPECT_EQ(TreeContents(data), KitTree(kit));
    for (const auto& file : kit)
        EXPECT_TRUE(ReadBytes(data + file.first) == file.second) << Utf8(file.first) << " differs";
    EXPECT_TRUE(ReadBytes(SaverPath()) == ReadBytes(ArtefactPath("BRIMWATER_LAUNCHER")));

    StartedProgram saver;
    ASSERT_TRUE(StartProgram(SaverPath(), L"/s", saver.process, PrefixSystemFolder()));
    std::wstring title;
    HWND emulator = WaitForEmulatorRunningWin(kActionTimeout, &title);
    ASSERT_TRUE(emulator) << "the emulator never ran WIN: its window's title is " << Utf8(title);
    DWORD emulatorId = 0;
    GetWindowThreadProcessId(emulator, &emulatorId);
    StartedProgram emulatorProcess;
    emulatorProcess.process.handle =
        OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, emulatorId);
    emulatorProcess.process.id = emulatorId;
    ASSERT_TRUE(emulatorProcess.process.handle);
    EXPECT_TRUE(PressKeyUntilEnded(emulator, emulatorProcess.process.handle, kActionTimeout))
        << "the scene did not end on a key";
    EXPECT_TRUE(WaitForExit(saver.process, kExitTimeout, nullptr));
}

// The installer killed outright (kill -9) while it unpacks: its temporary
// archive goes with its last handle, so nothing is left in Temp, and no
// saver file was written.
TEST(InstallEndToEnd, AKilledInstallLeavesNoTemporaryArchive) {
    ASSERT_EQ(ResetInstallState(true), "");
    AtScopeExit cleanUp{[] { ResetInstallState(true); }};
    // A name of its own, so that the Unix side finds this very process.
    TempFolder folder(L"killed");
    const std::wstring exe = folder.path + L"bw-killed-installer.exe";
    ASSERT_TRUE(CopyFileW(ArtefactPath("BRIMWATER_INSTALLER").c_str(), exe.c_str(), FALSE));
    const std::wstring archive = UnixPath(TempArchivePath()),
                       folders = UnixPath(PrefixDataFolder()) + L"/WINDOWS";
    ASSERT_FALSE(archive.empty() || folders.size() < 9);
    // Once the folders are made, the entries are being written: the kill
    // comes then, while the archive is open.
    const std::wstring ready = folder.path + L"watching";
    const std::wstring script = L"p=$(pgrep -f 'bw-killed-installe[r]'); : > " +
                                ShellWord(UnixPath(ready)) +
                                L"; i=0; while [ -n \"$p\" ] && [ $i -lt 2000000 ] && ! { [ -e " +
                                ShellWord(archive) + L" ] && [ -d " + ShellWord(folders) +
                                L" ]; }; do i=$((i+1)); done; [ -n \"$p\" ] && [ -e " +
                                ShellWord(archive) + L" ] && kill -9 $p";
    bool killed = false;
    StartedProgram installer;
    ASSERT_TRUE(StartProgram(exe, L"", installer.process));
    HWND window = WaitForTopWindow(installer.process.id, kInstallerTitle, kStartTimeout);
    ASSERT_NE(window, nullptr);
    HWND install = nullptr;
    ASSERT_TRUE(
        WaitUntil([&] { return (install = ShownChild(window, InstallButton)); }, kStartTimeout));
    std::thread watcher([&] { killed = RunUnixScript(script); });
    // The watcher has found the installer and watches before the press.
    EXPECT_TRUE(
        WaitUntil([&] { return GetFileAttributesW(ready.c_str()) != INVALID_FILE_ATTRIBUTES; },
                  kStartTimeout));
    ClickButton(install);
    watcher.join();
    ASSERT_TRUE(killed) << "the installer was not killed while its archive stood";
    EXPECT_TRUE(WaitForExit(installer.process, kExitTimeout, nullptr));
    EXPECT_TRUE(WaitUntil(
        [&] { return GetFileAttributesW(TempArchivePath().c_str()) == INVALID_FILE_ATTRIBUTES; },
        kExitTimeout))
        << Utf8(TempArchivePath()) << " was left behind";
    EXPECT_TRUE(SystemFoldersHolding(L"Brimwater.scr").empty()) << "the saver file was written";
}
