// The screen-saver launcher's process-wide state and its routines.
#pragma once

#include <functional>
#include <string>
#include <windows.h>

extern double DpiScale;
extern std::wstring DriveRoot;
extern std::wstring DataFolder;
extern std::wstring ModeSwitch;
extern std::wstring PreviewHostText;

// Run mode's values (run_mode.cpp), set when run mode starts.
extern std::wstring EmulatorPath;
extern std::wstring EmulatorConfigPath;
extern std::wstring EmulatorArguments;

int LauncherMain();

enum LauncherMode { NoMode, PreviewMode, SettingsMode, RunMode };

// The mode a normalised switch selects; "/p", "/c" and "/s" are tried in that
// order, anything else selects none.
LauncherMode ChooseMode(const std::wstring& modeSwitch);
// Sets ModeSwitch from the first parameter that nextParameter gives and, for
// preview mode only, PreviewHostText from the second; returns the mode.
LauncherMode ReadLauncherMode(const std::function<std::wstring()>& nextParameter);

// Shuts down GDI+ and the platform services and exits with code 0.
[[noreturn]] void EndSequence();

// One routine per mode (run_mode.cpp, settings.cpp, preview.cpp). Run mode
// returns once the emulator it started has ended, or at once when it started
// none.
void RunEmulator();
void RunSettingsMode();
void RunPreviewMode(); // ends the process itself

// The command line a program is started with: its path, in quotation marks
// unless it already begins with one, one blank, then the parameter string.
std::wstring ProcessCommandLine(const std::wstring& program, const std::wstring& parameters);

// Run mode's one loop: dispatches this thread's window messages until the
// process has ended, and takes no processor time between them.
void WaitForProcessEnd(HANDLE process);
