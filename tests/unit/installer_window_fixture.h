// The installer's window built inside the test process, as start-up builds
// it, and what it shows read back.
#pragma once

#include "installer.h"
#include "platform.h"

#include <windows.h>

inline bool Shown(int control) {
    HWND hwnd = ControlHandle(control);
    return hwnd && IsWindowVisible(hwnd);
}

// The platform started and the window built for a saver that is installed
// (1) or not (0). The caller tears down with ShutdownPictureService and
// TeardownPlatform.
inline bool BuildInstallerWindowAs(uint8_t installed) {
    InitPlatform();
    RegisterPictureDecoder();
    IsInstalled = installed;
    DpiScale = HorizontalDisplayScale();
    return BuildWindow() && ShowOpenedWindow(MainWindow);
}
