#include "desktop.h"

namespace {
BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT area, LPARAM list) {
    reinterpret_cast<std::vector<MonitorArea>*>(list)->push_back({monitor, *area});
    return TRUE;
}

struct ShownWindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindShownWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<ShownWindowSearch*>(parameter);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId != search->processId || !IsWindowVisible(window)) return TRUE;
    search->found = window;
    return FALSE;
}
} // namespace

std::vector<MonitorArea> ListMonitors() {
    std::vector<MonitorArea> monitors;
    EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

int MonitorCount() { return GetSystemMetrics(SM_CMONITORS); }

HMONITOR MonitorOfWindow(HWND window) {
    return MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
}

HWND ShownTopWindowOf(DWORD processId) {
    ShownWindowSearch search = {processId, nullptr};
    EnumWindows(FindShownWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

DWORD ProcessIdOf(HANDLE process) { return GetProcessId(process); }

bool WatchWindowEvents(ScopedWinEventHook& hook, DWORD processId, DWORD first, DWORD last,
                       WINEVENTPROC callback) {
    hook.Reset(
        SetWinEventHook(first, last, nullptr, callback, processId, 0, WINEVENT_OUTOFCONTEXT));
    return hook.IsValid();
}

bool CreateInactiveWindow(ScopedWindow& window, const wchar_t* className) {
    window.Reset(CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, className,
                                 L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr));
    return window.IsValid();
}

bool PlaceInFrontWithoutActivating(HWND window, const RECT& area) {
    return SetWindowPos(window, HWND_TOPMOST, area.left, area.top, area.right - area.left,
                        area.bottom - area.top, SWP_NOACTIVATE | SWP_SHOWWINDOW) != FALSE;
}

bool AskToClose(HWND window) { return PostMessageW(window, WM_CLOSE, 0, 0) != FALSE; }

bool StartThreadTimer(UINT_PTR& timer, UINT milliseconds, TIMERPROC callback) {
    timer = SetTimer(nullptr, 0, milliseconds, callback);
    return timer != 0;
}

bool StopThreadTimer(UINT_PTR timer) { return KillTimer(nullptr, timer) != FALSE; }
