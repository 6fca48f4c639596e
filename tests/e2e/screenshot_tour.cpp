// Walks the real programs through what a user sees and saves each sight as
// a PNG cropped to its window: the installer before installing, installed,
// at 144 DPI, uninstalled; the settings window; the saver's scene in the emulator.
// scripts/screenshots.sh runs it in a prefix of its own; it changes that prefix's saver file, data
// folder and DPI setting. Usage: screenshot_tour.exe FOLDER   (FOLDER ends in a backslash)
#include "e2e.h"

#include <cstdio>
#include <string>

namespace {
const DWORD kStartWait = 20000, kActionWait = 60000, kExitWait = 10000;
// Long enough for the last repaint after a change of state to reach the screen.
const DWORD kPaintWait = 500;

std::wstring Folder;

bool Fail(const char* what) {
    fprintf(stderr, "screenshot_tour: %s\n", what);
    return false;
}

bool SaveWindow(HWND window, const wchar_t* name) {
    Sleep(kPaintWait);
    if (!SaveScreenArea(Folder + name, WindowRect(window))) return Fail("could not save a picture");
    printf("%s\n", Utf8(Folder + name).c_str());
    return true;
}

// Starts the installer and waits until it shows `button`.
bool StartInstaller(Process& installer, HWND& window, int button) {
    if (!StartProgram(ArtefactPath("BRIMWATER_INSTALLER"), L"", installer))
        return Fail("could not start the installer");
    window = WaitForTopWindow(installer.id, kInstallerTitle, kStartWait);
    if (!window || !WaitUntil([&] { return ShownChild(window, button) != nullptr; }, kStartWait))
        return Fail("the installer window did not show its button");
    return true;
}

bool PressAndWaitForClose(HWND window, int button) {
    ClickButton(ShownChild(window, button));
    if (!WaitUntil([&] { return ShownChild(window, CloseButton) != nullptr; }, kActionWait))
        return Fail("the action did not finish");
    return true;
}

bool Close(Process& program, HWND window) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForExit(program, kExitWait, nullptr)) return true;
    KillProgram(program);
    return Fail("a program did not end when asked to close");
}

bool InstallerShots() {
    Process installer;
    HWND window = nullptr;
    if (!StartInstaller(installer, window, InstallButton)) return false;
    if (!SaveWindow(window, L"installer-before-install.png")) return false;
    if (!PressAndWaitForClose(window, InstallButton)) return false;
    if (!SaveWindow(window, L"installer-installed.png")) return false;
    return Close(installer, window);
}

bool HighDpiShot() {
    SetPrefixDpi(144);
    Process installer;
    HWND window = nullptr;
    const bool ok = StartInstaller(installer, window, UninstallButton) &&
                    SaveWindow(window, L"installer-144dpi.png") && Close(installer, window);
    SetPrefixDpi(96);
    return ok;
}

bool SettingsShot() {
    Process launcher;
    if (!StartProgram(PrefixSystemFolder() + L"Brimwater.scr", L"/c", launcher))
        return Fail("could not start the saver");
    HWND window = WaitForTopWindow(launcher.id, kSettingsTitle, kStartWait);
    if (!window) return Fail("the settings window did not appear");
    WaitForInputIdle(launcher.handle, kStartWait);
    return SaveWindow(window, L"settings.png") && Close(launcher, window);
}

// The installed saver run as Windows runs it: the scene shows in the middle
// of the screen, at the emulator's 640 x 400, until a key ends it.
bool SceneShot() {
    // GDI rather than Wine's Direct3D, as the tests run the emulator.
    SetEnvironmentVariableW(L"SDL_VIDEODRIVER", L"windib");
    // Started in the system folder, as Windows starts a saver: the emulator
    // writes its stdout.txt and stderr.txt into its current folder.
    Process launcher;
    if (!StartProgram(PrefixSystemFolder() + L"Brimwater.scr", L"/s", launcher,
                      PrefixSystemFolder()))
        return Fail("could not start the saver");
    const HWND emulator = WaitForEmulatorRunningWin(kStartWait);
    if (!emulator) {
        KillProgram(launcher);
        return Fail("the emulator never ran WIN.COM");
    }
    DWORD emulatorId = 0;
    GetWindowThreadProcessId(emulator, &emulatorId);
    Process running;
    running.handle = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, emulatorId);
    running.id = emulatorId;
    // Past the emulator's first frames, the sun well over the horizon.
    Sleep(3000);
    const int width = 640, height = 400;
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    const bool saved =
        SaveScreenArea(Folder + L"saver-scene.png", RECT{left, top, left + width, top + height});
    if (saved) printf("%s\n", Utf8(Folder + L"saver-scene.png").c_str());
    const bool ended = PressKeyUntilEnded(emulator, running.handle, kExitWait);
    if (ended)
        WaitForExit(running, 0, nullptr);
    else
        KillProgram(running);
    // The saver lives as long as its emulator.
    if (!WaitForExit(launcher, kExitWait, nullptr)) {
        KillProgram(launcher);
        return Fail("the saver did not end with the emulator");
    }
    if (!saved) return Fail("could not save a picture");
    return ended || Fail("the emulator did not end on a key");
}

bool UninstallShot() {
    Process installer;
    HWND window = nullptr;
    if (!StartInstaller(installer, window, UninstallButton)) return false;
    if (!PressAndWaitForClose(window, UninstallButton)) return false;
    if (!SaveWindow(window, L"installer-uninstalled.png")) return false;
    return Close(installer, window);
}
} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return Fail("usage: screenshot_tour.exe FOLDER"), 2;
    Folder = argv[1];
    ResetInstallState();
    SetPrefixDpi(96);
    const bool ok =
        InstallerShots() && HighDpiShot() && SettingsShot() && SceneShot() && UninstallShot();
    ResetInstallState();
    return ok ? 0 : 1;
}
