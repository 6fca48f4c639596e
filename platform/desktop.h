// The desktop as a whole: its monitors, another process's windows, and plain
// windows placed over them. Results are true on success; GetLastError is
// left to the caller.
#pragma once

#include "scoped.h"

#include <vector>
#include <windows.h>

// The monitors as the desktop joins them, each as its area in pixels.
struct MonitorArea {
    HMONITOR monitor;
    RECT area;
};
std::vector<MonitorArea> ListMonitors();
int MonitorCount();
// The monitor that holds the larger part of the window, or the nearest one.
HMONITOR MonitorOfWindow(HWND window);

// A visible top-level window of the process, or null.
HWND ShownTopWindowOf(DWORD processId);
DWORD ProcessIdOf(HANDLE process);

// Calls back on this thread's message loop for the window events of one
// other process, from `first` to `last` (EVENT_OBJECT_*).
bool WatchWindowEvents(ScopedWinEventHook& hook, DWORD processId, DWORD first, DWORD last,
                       WINEVENTPROC callback);

// A borderless window that never takes the focus: a pop-up, topmost, not on
// the taskbar, not activated by a click, still hidden.
bool CreateInactiveWindow(ScopedWindow& window, const wchar_t* className);
// Moves the window over the area, in front of all but topmost windows shown
// later, and shows it without activating it.
bool PlaceInFrontWithoutActivating(HWND window, const RECT& area);
// Asks the window to close, as its close box does.
bool AskToClose(HWND window);
// A timer of this thread that calls `callback` every so many milliseconds.
bool StartThreadTimer(UINT_PTR& timer, UINT milliseconds, TIMERPROC callback);
bool StopThreadTimer(UINT_PTR timer);
