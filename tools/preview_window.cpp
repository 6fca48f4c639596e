// A stand-in for the preview area of Windows' screen-saver settings, for
// trying the saver's preview mode by hand: it opens a window of that area's
// size and starts the saver with "/p" and the window's handle, as the
// settings page does. Closing the window ends the preview too, since the
// preview ends when its host is gone.
// Usage: PreviewWindow.exe SAVER   (for example the build's Brimwater.scr)
#include "cmdline.h"
#include "platform.h"
#include "scoped.h"

#include <cstdint>
#include <string>

namespace {
const int kHostWindow = 0;
// The preview area of the settings page, in logical units.
const int kAreaWidth = 152, kAreaHeight = 112;
const DWORD kSaverEndWait = 5000;

ScopedHandle StartSaverIn(const std::wstring& saver, HWND host) {
    std::wstring commandLine =
        L"\"" + saver + L"\" /p " + std::to_wstring(reinterpret_cast<uintptr_t>(host));
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started))
        return ScopedHandle();
    CloseHandle(started.hThread);
    return ScopedHandle(started.hProcess);
}
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    InitPlatform();
    const std::wstring saver = NextCommandLineParameter();
    if (saver.empty()) {
        MessageBoxW(nullptr, L"Usage: PreviewWindow.exe SAVER", L"Preview window", MB_OK);
        TeardownPlatform();
        return 2;
    }
    if (!OpenWindow(kHostWindow, 0, 0, kAreaWidth, kAreaHeight, L"Brimwater preview",
                    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN)) {
        TeardownPlatform();
        return 1;
    }
    ShowOpenedWindow(kHostWindow);
    ScopedHandle preview = StartSaverIn(saver, WindowHandle(kHostWindow));
    if (!preview) {
        MessageBoxW(WindowHandle(kHostWindow), (L"Could not start " + saver).c_str(),
                    L"Preview window", MB_OK | MB_ICONERROR);
        TeardownPlatform();
        return 1;
    }
    while (WaitForEvent() != CloseEvent) {
    }
    TeardownPlatform();
    WaitForSingleObject(preview.Get(), kSaverEndWait);
    return 0;
}
