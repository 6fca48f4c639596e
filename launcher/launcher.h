// The screen-saver launcher's process-wide state and its routines.
#pragma once

#include <string>

extern double DpiScale;
extern std::wstring DriveRoot;
extern std::wstring DataFolder;
extern std::wstring ModeSwitch;
extern std::wstring PreviewHostText;

int LauncherMain();

// One routine per mode (run_mode.cpp, settings.cpp, preview.cpp).
void RunEmulator();
void RunSettingsMode();
void RunPreviewMode(); // never returns
