// Helpers for end-to-end tests that start the real programs under Wine and
// read their windows back from outside, as a user (or Windows) would see them.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>
#include <windows.h>

#include "installer_names.h"
#include "settings_names.h"

// A build artefact named by an environment variable holding its Unix path
// (set for every test by the test build), as a Windows path under Z:.
std::wstring ArtefactPath(const char* variable);
// Folder for screenshots (created); ends in a backslash.
std::wstring ScreenshotFolder();

struct Process {
    HANDLE handle = nullptr;
    DWORD id = 0;
};
// Starts exe with the given parameters (the command line is "exe" params).
bool StartProgram(const std::wstring& exe, const std::wstring& params, Process& process,
                  const std::wstring& currentFolder = L"");
// Waits for the process to end; false on timeout. Closes the handle when it ended.
bool WaitForExit(Process& process, DWORD milliseconds, DWORD* exitCode);
void KillProgram(Process& process);
// A started program that is killed at scope exit unless it ended first, so a
// failed check leaves no window standing in front of the next test.
struct StartedProgram {
    Process process;
    StartedProgram() = default;
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;
    ~StartedProgram() { KillProgram(process); }
};
// A job of the test's own: programs started into it are counted by its
// accounting, however briefly they ran, and what they start joins it too.
// Everything still in it is ended when it goes.
struct Job {
    HANDLE handle = CreateJobObjectW(nullptr, nullptr);
    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job();
    // Starts exe (the command line is "exe" params) suspended, puts it into
    // the job and lets it run; with `output`, that inheritable handle is its
    // standard output and error.
    bool Start(const std::wstring& exe, const std::wstring& params,
               const std::wstring& currentFolder, Process& process, HANDLE output = nullptr);
    // Every process the job has held, and those it holds now.
    DWORD ProcessesStarted() const;
    DWORD ProcessesRunning() const;
};
// True when the running process has a module of that file name (say
// L"d3d9.dll", any case) loaded.
bool HasModuleLoaded(const Process& process, const std::wstring& name);

// A visible or hidden top-level window of the process with that title.
HWND WaitForTopWindow(DWORD processId, const std::wstring& title, DWORD milliseconds);
HWND FindTopWindow(DWORD processId, const std::wstring& title);

struct ChildInfo {
    HWND hwnd;
    int id;
    std::wstring className;
    std::wstring text;
    RECT rect; // in the parent's client coordinates
    bool visible;
    DWORD style;
};
std::vector<ChildInfo> ListChildren(HWND parent);
const ChildInfo* FindChild(const std::vector<ChildInfo>& children, int id);
SIZE ClientSize(HWND window);
// The child with that id when it exists and is visible, else null.
HWND ShownChild(HWND parent, int id);
// Screen position of the client area's top-left corner.
POINT ClientOrigin(HWND window);
RECT WindowRect(HWND window);
bool SameRect(const RECT& a, const RECT& b);
// "(left,top)-(right,bottom)", for failure messages.
std::string Describe(const RECT& r);
// A wide text as UTF-8, for failure messages.
std::string Utf8(const std::wstring& text);

// Focus of the window's thread, as another process sees it.
HWND FocusOf(HWND window);
// Waits until the window's thread focuses `expected`; returns the focus last
// seen, so that a mismatch can be reported.
HWND WaitForFocus(HWND window, HWND expected, DWORD milliseconds);

// Polls until the condition holds; false on timeout.
bool WaitUntil(const std::function<bool()>& condition, DWORD milliseconds);
// The same for a test that owns a window another process draws into:
// creating, showing and destroying a child of it sends the test messages, so
// the wait keeps them flowing.
bool PumpUntil(const std::function<bool()>& condition, DWORD milliseconds);
// Runs work on a thread of its own, with a stack of stackBytes (0: the
// default), and waits up to milliseconds for it to end: a bound against a
// hang, never a measure. False when it has not ended by then (it is left
// running, and its work with it) or did not end normally.
bool RunOnThreadWithin(std::function<void()> work, DWORD milliseconds, SIZE_T stackBytes = 0);

// Presses a button the way a mouse click does (BM_CLICK).
void ClickButton(HWND button);
// Brings the window to the front and types keys with SendInput.
void PressKey(HWND window, WORD virtualKey, bool shift = false, bool alt = false);
// The same keys sent at once to whatever has the focus, without waiting.
void SendKeyStroke(WORD virtualKey, bool shift = false, bool alt = false);

// The emulator's window once its title names WIN, the program the kit's
// start-up lines run: a key pressed before then may reach no program. Null
// after `milliseconds`; `title` is the last title seen.
HWND WaitForEmulatorRunningWin(DWORD milliseconds, std::wstring* title = nullptr);
// Presses a key in the window until the process ends, for at most
// `milliseconds`: a key that comes while the emulator is still starting may
// reach no program. True when it ended.
bool PressKeyUntilEnded(HWND window, HANDLE process, DWORD milliseconds);
// A real left click at a screen point.
void ClickAt(int screenX, int screenY);
// One mouse input; with MOUSEEVENTF_ABSOLUTE, x and y are screen pixels.
void SendMouse(DWORD flags, int x = 0, int y = 0);
// Presses the left button at `from`, moves in steps to `to`, releases.
void DragMouse(POINT from, POINT to);
// The middle of the window's caption, on screen.
POINT CaptionMiddle(HWND window);
// Drags the window by its caption's middle by (dx, dy) and waits until it
// stands there; returns its rectangle as last seen.
RECT DragCaptionBy(HWND window, int dx, int dy, DWORD milliseconds);

// Saves the whole screen, or an area of it in screen pixels, as PNG.
bool SaveScreenshot(const std::wstring& pngPath);
bool SaveScreenArea(const std::wstring& pngPath, const RECT& area);
// A 32-bit top-down DIB section; its pixels at *bits.
HBITMAP TopDownDib(int width, int height, void** bits);
// The screen as the user sees it, as 0x00RRGGBB values row by row.
std::vector<DWORD> CaptureScreenArea(int x, int y, int width, int height);
// Colour of one screen pixel (0x00BBGGRR), read from a fresh screen capture.
COLORREF ScreenPixel(int x, int y);

// Every folder and file below folder (which ends in a backslash), files
// with their size and time of last writing, so that a change of any kind
// shows; nothing is listed through a link to a folder.
std::set<std::wstring> ListingBelow(const std::wstring& folder);
// What one listing has that the other lacks, for a failure message.
std::string ListingDifference(const std::set<std::wstring>& before,
                              const std::set<std::wstring>& after);

// The DPI the next started program sees (HKCU\Control Panel\Desktop\LogPixels).
void SetPrefixDpi(int dpi);

// Whether the test runs in the 64-bit prefix (BRIMWATER_PREFIX_ARCH=win64, set
// by the test build), where this 32-bit program and the installer run under WoW64.
bool PrefixIs64Bit();
// The installer's targets in this prefix: C:\Windows\SysWOW64\ in a 64-bit
// prefix, else C:\Windows\system32\; and C:\Quillmar\.
std::wstring PrefixSystemFolder();
// Which of the prefix's system folders hold a file of that name: "system32"
// (the 64-bit one in a 64-bit prefix) and "syswow64".
std::set<std::wstring> SystemFoldersHolding(const std::wstring& name);
std::wstring PrefixDataFolder();
// Removes the saver file from every system folder, the data folder and the temporary archive; links
// as links, from the Unix side, when linksPlanted or anything stays after
// the Windows side's removal. Empty when all three are gone, else a message
// naming what stays.
std::string ResetInstallState(bool linksPlanted = false);
// Installs with the built installer as a user does: "Install Screen Saver",
// then "Close Installer". Empty when the window went through both and the
// installer ended, else what went wrong.
std::string InstallWithInstaller();
