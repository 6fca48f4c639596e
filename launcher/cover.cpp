// Covers for the monitors the emulator leaves showing. They live on run
// mode's one thread and are driven by its one message loop: a window-event
// hook on the emulator's process, their own messages and, only while the
// emulator's window exists but is not shown yet, a short timer.
#include "cover.h"

#include "desktop.h"
#include "scoped.h"

#include <vector>

namespace {
const wchar_t kCoverClass[] = L"BrimwaterCover";
// Wine tells a hook only of a window's creation, not of its showing, so after
// a creation the launcher looks again, for at most this long.
const UINT kLookAgainMilliseconds = 25;
const int kLookAgainTimes = 200;

DWORD CoveredProcessId = 0;
ScopedWinEventHook EmulatorWindowEvents;
std::vector<ScopedWindow> Covers;
UINT_PTR LookAgainTimer = 0;
int LookAgainLeft = 0;

void StopLookingAgain() {
    if (LookAgainTimer) StopThreadTimer(LookAgainTimer);
    LookAgainTimer = 0;
}

// One cover per monitor in `areas`: the covers there are moved, missing
// ones made, spare ones destroyed. A cover that cannot be made leaves its
// monitor showing; the scene goes on.
void PlaceCovers(const std::vector<RECT>& areas) {
    while (Covers.size() > areas.size())
        Covers.pop_back();
    while (Covers.size() < areas.size()) {
        ScopedWindow cover;
        if (!CreateInactiveWindow(cover, kCoverClass)) break;
        Covers.push_back(std::move(cover));
    }
    for (size_t i = 0; i < Covers.size(); ++i)
        PlaceInFrontWithoutActivating(Covers[i].Get(), areas[i]);
}

// Covers every monitor but the one showing the emulator's window, once that
// window shows; called again whenever the emulator's windows or the
// displays change.
void FollowEmulatorWindow() {
    const HWND shown = ShownTopWindowOf(CoveredProcessId);
    if (!shown) return;
    StopLookingAgain();
    const HMONITOR emulatorMonitor = MonitorOfWindow(shown);
    std::vector<RECT> areas;
    for (const MonitorArea& monitor : ListMonitors())
        if (monitor.monitor != emulatorMonitor) areas.push_back(monitor.area);
    PlaceCovers(areas);
}

void CALLBACK LookAgain(HWND, UINT, UINT_PTR, DWORD) {
    if (--LookAgainLeft <= 0) StopLookingAgain();
    FollowEmulatorWindow();
}

void CALLBACK OnEmulatorWindowEvent(HWINEVENTHOOK, DWORD event, HWND, LONG object, LONG child,
                                    DWORD, DWORD) {
    if (object != OBJID_WINDOW || child != CHILDID_SELF) return;
    FollowEmulatorWindow();
    if (event == EVENT_OBJECT_CREATE && Covers.empty() && !LookAgainTimer &&
        StartThreadTimer(LookAgainTimer, kLookAgainMilliseconds, LookAgain))
        LookAgainLeft = kLookAgainTimes;
}

// A cover stands for the scene: a click on it, or a request to close it,
// ends the scene as the emulator's close box would. The emulator's window is
// looked up afresh, as the emulator may have made a new one since. Its end
// then takes the covers down.
LRESULT CALLBACK CoverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_SETCURSOR: // on Windows a class without a cursor keeps the last shape
        SetCursor(nullptr);
        return TRUE;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_CLOSE:
        if (const HWND emulator = ShownTopWindowOf(CoveredProcessId)) AskToClose(emulator);
        return 0;
    case WM_DISPLAYCHANGE:
        FollowEmulatorWindow();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterCoverClass() {
    WNDCLASSEXW coverClass = {};
    coverClass.cbSize = sizeof(coverClass);
    coverClass.lpfnWndProc = CoverProc;
    coverClass.hInstance = GetModuleHandleW(nullptr);
    coverClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    coverClass.lpszClassName = kCoverClass;
    return RegisterClassExW(&coverClass) != 0;
}
} // namespace

void CoverOtherMonitors(HANDLE emulatorProcess) {
    if (MonitorCount() < 2) return;
    CoveredProcessId = ProcessIdOf(emulatorProcess);
    if (!CoveredProcessId || !RegisterCoverClass()) return;
    if (!WatchWindowEvents(EmulatorWindowEvents, CoveredProcessId, EVENT_OBJECT_CREATE,
                           EVENT_OBJECT_LOCATIONCHANGE, OnEmulatorWindowEvent))
        return;
    FollowEmulatorWindow(); // in case its window came before the hook
}

void RemoveCovers() {
    StopLookingAgain();
    EmulatorWindowEvents.Reset();
    Covers.clear();
}
