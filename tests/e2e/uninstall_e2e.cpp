// The real installer under Wine: installed once, started again, it offers to
// uninstall; pressing that removes the saver file and the data folder and
// the window says how it went; Close ends it with exit code 0.
#include "e2e.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {
// Runs the installer up to three times per case: an optional real install, the uninstall under
// test, and a last start that must offer installing again. The runs share nothing but what lies on
// disk in the prefix, so each case begins with a reset and the order of the runs matters. The
// helpers find controls by id and poll until the expected one shows. Their fatal assertions leave
// only the helper itself, which is why the test body asks HasFatalFailure after each call and
// returns.
const DWORD kStartTimeout = 20000, kExitTimeout = 10000, kActionTimeout = 60000;
struct Installer : StartedProgram {
    HWND window = nullptr;
};

// The caller owns the vector because the returned entry belongs to it: keep it alive and don't
// refill it while the pointer is in use. Hidden controls are found too, so null means that no such
// control exists, which is stricter than Shown being false.
const ChildInfo* Control(HWND window, int id, std::vector<ChildInfo>& children) {
    children = ListChildren(window);
    return FindChild(children, id);
}

bool Shown(HWND window, int id) { return ShownChild(window, id) != nullptr; }

// A missing control gives a placeholder text, so a comparison fails with a readable message
// instead of dereferencing null.
std::wstring TextOf(HWND window, int id) {
    std::vector<ChildInfo> children;
    const ChildInfo* child = Control(window, id, children);
    return child ? child->text : L"(no such control)";
}

// Starts the installer and waits until it offers `button`.
void StartInstaller(Installer& installer, int button) {
    ASSERT_TRUE(StartProgram(ArtefactPath("BRIMWATER_INSTALLER"), L"", installer.process));
    installer.window = WaitForTopWindow(installer.process.id, kInstallerTitle, kStartTimeout);
    ASSERT_NE(installer.window, nullptr);
    // The window alone doesn't tell which action is on offer; the button does. If the installer
    // offers the other action, this wait runs out and the test stops here.
    ASSERT_TRUE(WaitUntil([&] { return Shown(installer.window, button); }, kStartTimeout))
        << "button " << button << " never showed";
}

// Presses `button` and waits for the finished state, which shows Close.
void PressAndWaitForFinish(Installer& installer, int button, const std::wstring& screenshot) {
    std::vector<ChildInfo> children;
    const ChildInfo* pressed = Control(installer.window, button, children);
    ASSERT_NE(pressed, nullptr);
    ClickButton(pressed->hwnd);
    // Close shows after a failed action as well as a successful one, so the caller still has to
    // check the outcome texts.
    ASSERT_TRUE(WaitUntil([&] { return Shown(installer.window, CloseButton); }, kActionTimeout))
        << "the action never finished";
    const std::wstring shots = ScreenshotFolder();
    if (!shots.empty()) {
        EXPECT_TRUE(SaveScreenshot(shots + screenshot + L".png"));
    }
}

// Presses Close, or asks the window to close when Close is not offered, and
// expects the process to end with code 0.
void CloseWithExitCodeZero(Installer& installer) {
    std::vector<ChildInfo> children;
    const ChildInfo* close = Control(installer.window, CloseButton, children);
    // Close can exist while hidden, so finding it isn't enough. A run in which no action was
    // started takes the other branch.
    if (close && close->visible)
        ClickButton(close->hwnd);
    else
        PostMessageW(installer.window, WM_CLOSE, 0, 0);
    // Starts as a failure code, so that an exit code that was never filled in can't pass for 0.
    DWORD code = 1;
    ASSERT_TRUE(WaitForExit(installer.process, kExitTimeout, &code)) << "still running";
    EXPECT_EQ(code, 0u);
}

bool NothingAt(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Resets the prefix on every way out of the test, including the early returns of failed
// assertions. Declared before the loop, it is destroyed after the installers inside it.
struct ResetAtExit {
    ~ResetAtExit() { ResetInstallState(); }
};

// The saver file and the data folder are gone, and the window says so.
void ExpectAllGone(const Installer& installer, const std::wstring& saver,
                   const std::wstring& data) {
    EXPECT_TRUE(NothingAt(saver)) << "saver file left";
    EXPECT_TRUE(SystemFoldersHolding(L"Brimwater.scr").empty()) << "a saver file is left";
    EXPECT_TRUE(NothingAt(data)) << "data folder left";
    EXPECT_TRUE(Shown(installer.window, UninstalledText));
    EXPECT_EQ(TextOf(installer.window, UninstalledText), InstallerText(UninstalledText));
    EXPECT_FALSE(Shown(installer.window, UninstallFailedText));
    EXPECT_FALSE(Shown(installer.window, UninstallFailedHintText));
}

struct UninstallCase {
    const char* what;
    bool installForReal;    // else a saver file and a small data folder stand in for it
    bool readOnlyLeftover;  // a read-only file the uninstall cannot remove
    const wchar_t* picture; // screenshot name
};
} // namespace

TEST(UninstallEndToEnd, OfferedAfterInstallRemovesEverythingAndReportsTheOutcome) {
    const UninstallCase cases[] = {
        {"installed by the installer", true, false, L"uninstall-after-install"},
        {"a read-only file in the data folder", false, true, L"uninstall-incomplete"},
    };
    const std::wstring saver = PrefixSystemFolder() + L"Brimwater.scr";
    const std::wstring data = PrefixDataFolder();
    ResetAtExit reset;
    for (const UninstallCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ResetInstallState(), "");
        if (c.installForReal) {
            Installer first;
            StartInstaller(first, InstallButton);
            if (HasFatalFailure()) return;
            PressAndWaitForFinish(first, InstallButton, L"install-before-uninstall");
            if (HasFatalFailure()) return;
            ASSERT_TRUE(Shown(first.window, InstalledText)) << "the install did not succeed";
            CloseWithExitCodeZero(first);
            if (HasFatalFailure()) return;
            ASSERT_GT(ReadBytes(saver).size(), 0u);
            ASSERT_FALSE(NothingAt(data + L"DOSBox.exe"));
        } else {
            ASSERT_TRUE(WriteBytes(saver, "MZ stand-in saver"));
            ASSERT_TRUE(CreateDirectoryW(data.c_str(), nullptr));
            ASSERT_TRUE(CreateDirectoryW((data + L"WINDOWS").c_str(), nullptr));
            ASSERT_TRUE(WriteBytes(data + L"DOSBox.exe", "MZ"));
        }
        // Files that appeared after installing go as well.
        ASSERT_TRUE(CreateDirectoryW((data + L"capture").c_str(), nullptr));
        ASSERT_TRUE(WriteBytes(data + L"capture\\shot1.png", "png"));
        ASSERT_TRUE(
            SetFileAttributesW((data + L"capture\\shot1.png").c_str(), FILE_ATTRIBUTE_HIDDEN));
        const std::wstring leftover = data + L"WINDOWS\\LOCKED.INI";
        if (c.readOnlyLeftover) {
            ASSERT_TRUE(WriteBytes(leftover, "[x]"));
            ASSERT_TRUE(SetFileAttributesW(leftover.c_str(), FILE_ATTRIBUTE_READONLY));
        }

        Installer second;
        StartInstaller(second, UninstallButton);
        if (HasFatalFailure()) return;
        EXPECT_EQ(TextOf(second.window, UninstallButton), InstallerText(UninstallButton));
        {
            std::vector<ChildInfo> children;
            EXPECT_EQ(Control(second.window, InstallButton, children), nullptr)
                << "an installed saver offers no install";
        }
        PressAndWaitForFinish(second, UninstallButton, c.picture);
        if (HasFatalFailure()) return;

        EXPECT_FALSE(Shown(second.window, UninstallButton));
        EXPECT_FALSE(Shown(second.window, UninstallingText));
        if (c.readOnlyLeftover) {
            EXPECT_EQ(ReadBytes(leftover), "[x]");
            EXPECT_TRUE(NothingAt(data + L"DOSBox.exe"));
            EXPECT_TRUE(NothingAt(data + L"capture"));
            EXPECT_FALSE(NothingAt(saver)) << "the saver file went before the tree";
            EXPECT_FALSE(Shown(second.window, UninstalledText));
            EXPECT_TRUE(Shown(second.window, UninstallFailedText));
            EXPECT_TRUE(Shown(second.window, UninstallFailedHintText));
            for (int text : {UninstallFailedText, UninstallFailedHintText})
                EXPECT_EQ(TextOf(second.window, text), InstallerText(text));
        } else {
            ExpectAllGone(second, saver, data);
        }
        CloseWithExitCodeZero(second);
        if (HasFatalFailure()) return;

        if (c.readOnlyLeftover) {
            // Once the mark is cleared, the next run offers to finish the job.
            ASSERT_TRUE(SetFileAttributesW(leftover.c_str(), FILE_ATTRIBUTE_NORMAL));
            Installer again;
            StartInstaller(again, UninstallButton);
            if (HasFatalFailure()) return;
            PressAndWaitForFinish(again, UninstallButton, L"uninstall-finished");
            if (HasFatalFailure()) return;
            ExpectAllGone(again, saver, data);
            CloseWithExitCodeZero(again);
            if (HasFatalFailure()) return;
        }

        // With the saver file gone, the next run offers to install again.
        Installer third;
        StartInstaller(third, InstallButton);
        if (HasFatalFailure()) return;
        CloseWithExitCodeZero(third);
        if (HasFatalFailure()) return;
    }
}

namespace {
// Every file below folder with its bytes, and every folder, by path.
std::map<std::wstring, std::string> FilesAndBytes(const std::wstring& folder) {
    std::map<std::wstring, std::string> all;
    WIN32_FIND_DATAW entry;
    HANDLE listing = FindFirstFileW((folder + L"*").c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) return all;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            all[name + L"\\"] = "";
            for (const auto& below : FilesAndBytes(folder + name + L"\\"))
                all[name + L"\\" + below.first] = below.second;
        } else {
            all[name] = ReadBytes(folder + name);
        }
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
    return all;
}

// The emulator the saver started, once it runs WIN; its process is held.
HWND RunningScene(StartedProgram& emulator) {
    HWND window = WaitForEmulatorRunningWin(kActionTimeout);
    DWORD id = 0;
    if (window) GetWindowThreadProcessId(window, &id);
    emulator.process.handle =
        id ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id) : nullptr;
    emulator.process.id = id;
    return emulator.process.handle ? window : nullptr;
}
} // namespace

// While the saver runs, its emulator's program cannot be deleted: the
// uninstall then removes nothing at all and says "Uninstall incomplete!";
// every file of the kit still stands, so the saver still works. Once the
// saver has ended, a rerun finishes. Shown with DOSBox.exe held open as a
// running program holds its image, and with the real saver running.
TEST(UninstallEndToEnd, WhileTheSaverRunsNothingGoesAndARerunFinishes) {
    const std::wstring saver = PrefixSystemFolder() + L"Brimwater.scr";
    const std::wstring data = PrefixDataFolder();
    ResetAtExit reset;
    for (const bool realSaver : {false, true}) {
        SCOPED_TRACE(realSaver ? "the saver running" : "DOSBox.exe held open");
        ASSERT_EQ(ResetInstallState(), "");
        ASSERT_EQ(InstallWithInstaller(), "");
        const auto installed = FilesAndBytes(data);
        const std::string saverBytes = ReadBytes(saver);
        ASSERT_TRUE(installed.count(L"DOSBox.exe") && installed.count(L"SDL.dll"));

        StartedProgram launcher, emulator;
        HANDLE held = INVALID_HANDLE_VALUE;
        HWND scene = nullptr;
        if (realSaver) {
            ASSERT_TRUE(StartProgram(saver, L"/s", launcher.process, PrefixSystemFolder()));
            scene = RunningScene(emulator);
            ASSERT_TRUE(scene) << "the scene never started";
        } else {
            held = CreateFileW((data + L"DOSBox.exe").c_str(), GENERIC_READ | GENERIC_EXECUTE,
                               FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        {
            Installer second;
            StartInstaller(second, UninstallButton);
            if (HasFatalFailure()) return;
            PressAndWaitForFinish(second, UninstallButton, L"uninstall-while-running");
            if (HasFatalFailure()) return;
            EXPECT_TRUE(Shown(second.window, UninstallFailedText));
            EXPECT_EQ(TextOf(second.window, UninstallFailedText),
                      InstallerText(UninstallFailedText));
            EXPECT_FALSE(Shown(second.window, UninstalledText));
            CloseWithExitCodeZero(second);
            if (HasFatalFailure()) return;
        }
        // Every file of the kit stands with its bytes; the running emulator
        // may have added its own logs.
        const auto after = FilesAndBytes(data);
        for (const auto& file : installed) {
            const auto it = after.find(file.first);
            EXPECT_TRUE(it != after.end() && it->second == file.second)
                << Utf8(file.first) << " went or changed";
        }
        EXPECT_TRUE(ReadBytes(saver) == saverBytes) << "the saver file went";

        if (realSaver) {
            EXPECT_EQ(WaitForSingleObject(emulator.process.handle, 0), WAIT_TIMEOUT)
                << "the scene did not go on";
            EXPECT_TRUE(PressKeyUntilEnded(scene, emulator.process.handle, kActionTimeout));
            EXPECT_TRUE(WaitForExit(launcher.process, kExitTimeout, nullptr));
        } else {
            CloseHandle(held);
        }
        Installer again;
        StartInstaller(again, UninstallButton);
        if (HasFatalFailure()) return;
        PressAndWaitForFinish(again, UninstallButton, L"uninstall-after-the-saver");
        if (HasFatalFailure()) return;
        ExpectAllGone(again, saver, data);
        CloseWithExitCodeZero(again);
        if (HasFatalFailure()) return;
    }
}
