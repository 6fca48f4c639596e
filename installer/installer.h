// The installer's process-wide state and its routines, one per step.
#pragma once

#include "installer_names.h"

#include <cstdint>
#include <string>

// Set once by start-up.
extern std::wstring SaverFileName;
extern std::wstring SystemFolder;
extern uint8_t IsInstalled;
extern double DpiScale;
// Owned by the event loop and the settle pause.
extern int32_t QuitRequested;
extern int32_t LastEvent;
extern int32_t PumpCounter;

enum : int { MainWindow = 0, BackgroundPicture = 0 };

// Start-up and paths (startup.cpp).
int InstallerMain();
std::wstring ChooseSystemFolder(const std::wstring& driveRoot);
uint8_t DecideInstalled(const std::wstring& saverPath);
// SystemFolder and IsInstalled for that drive root; SystemFolder empty and
// IsInstalled 0 when it is no drive root (IsDriveRoot).
void DecidePaths(const std::wstring& driveRoot);
std::wstring SaverPath();
// Empty when the profile lookup gives no drive root.
std::wstring DataFolder();
// The folder the temporary archive goes into: the temporary folder, or the
// current folder (.\) when there is none.
std::wstring TempArchiveFolder();

// The window (window.cpp), built hidden: false when it cannot be opened.
bool BuildWindow();
// Starts GDI+ and decodes the window's picture at the display's scale on a
// thread of its own, while the window is opened; BuildWindow waits for it.
void StartBackgroundDecoding();
// Decodes the window's picture at the display's scale, unless that is done
// already.
void DecodeBackground();

// The event loop (event_loop.cpp).
void RunEventLoop();
void SettlePause();
void EndSequence();

// The two actions (install.cpp, uninstall.cpp).
void RunInstallAction();
void RunUninstallAction();
// Null in the installer. A test program sets it to act at the moment the
// data folders are held and before the first entry is written.
extern void (*DataFoldersHeldHook)();
// Whether an archive entry's name, as stored, may be installed: it lands
// below the data folder and names a file there. It starts with "Quillmar/"
// (so it is not absolute), holds no colon (no drive-relative name, no stream
// of another file), and no component climbs out, is all dots or blanks, or
// names a device (CON, NUL, COM1 and the like, with any extension).
bool EntryNameIsSafe(const std::wstring& name);
