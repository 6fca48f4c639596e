#include "window.h"

#include "display.h"
#include "events.h"
#include "scoped.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

namespace {
const wchar_t kWindowClass[] = L"BrimwaterWindow";
// Command numbers the Tab accelerators send in WM_COMMAND, where PlatformWindowProc tells them
// apart by the low word.
enum : WORD { kTabNext = 0x7F01, kTabPrevious = 0x7F02 };

struct WindowEntry {
    HWND hwnd;
};
struct ControlEntry {
    HWND hwnd;
    HWND parent;
    HBITMAP bitmap; // picture controls only
};

std::map<int, WindowEntry> g_windows;
std::map<int, ControlEntry> g_controls;
// Control numbers, oldest first. This is the Tab order, which g_controls cannot give because it
// sorts by number. CreateChild forgets an old control before reusing its number, so a number
// stands here once.
std::vector<int> g_creationOrder;
// The parent of the next control; null before the first window and after the current one is
// discarded.
HWND g_currentWindow = nullptr;
ScopedAcceleratorTable g_accelerators;
// The font every control gets: our copy of the message font, or the stock
// GUI font when that cannot be made (stock objects are never deleted).
HFONT g_font = nullptr;
ScopedGdiObject g_ownFont;
bool g_classRegistered = false;
WNDPROC g_callback = nullptr;
// The STATIC class's own procedure, saved when a picture control is subclassed; it gets the
// messages PictureControlProc does not handle.
WNDPROC g_staticProc = nullptr;

// Drops a control from the tables; its window is destroyed by the caller,
// or with its parent.
std::map<int, ControlEntry>::iterator ForgetControl(std::map<int, ControlEntry>::iterator control) {
    // The number is read through the iterator, so this step has to come before the map erase that
    // invalidates it.
    g_creationOrder.erase(
        std::remove(g_creationOrder.begin(), g_creationOrder.end(), control->first),
        g_creationOrder.end());
    return g_controls.erase(control);
}

int ControlNumberOf(HWND hwnd) {
    for (const auto& entry : g_controls)
        if (entry.second.hwnd == hwnd) return entry.first;
    return -1;
}

bool IsTabEligible(HWND hwnd) {
    return IsWindowVisible(hwnd) && IsWindowEnabled(hwnd) &&
           (GetWindowLongW(hwnd, GWL_STYLE) & WS_TABSTOP);
}

// Collects the window's controls in creation order, marks those Tab may reach and lets
// NextFocusIndex choose. With the focus on none of them, focused stays -1 and the search starts
// from one end.
void MoveFocus(HWND window, bool forward) {
    std::vector<HWND> controls;
    for (int number : g_creationOrder) {
        auto it = g_controls.find(number);
        if (it != g_controls.end() && it->second.parent == window)
            controls.push_back(it->second.hwnd);
    }
    // A plain array, since NextFocusIndex takes a pointer to bool and vector<bool> cannot supply
    // one.
    std::unique_ptr<bool[]> eligible(new bool[controls.size() + 1]);
    int focused = -1;
    HWND focus = GetFocus();
    for (size_t i = 0; i < controls.size(); ++i) {
        eligible[i] = IsTabEligible(controls[i]);
        if (controls[i] == focus) focused = static_cast<int>(i);
    }
    int next = NextFocusIndex(eligible.get(), static_cast<int>(controls.size()), focused, forward);
    if (next >= 0) SetFocus(controls[next]);
}

LRESULT CALLBACK PlatformWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // With a callback set, nothing below runs: no CloseEvent, no ControlEvent and no Tab movement
    // unless the callback sees to it.
    if (g_callback) return g_callback(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CLOSE:
        // The default handling of WM_CLOSE would destroy the window; returning here leaves it open
        // with only the event queued.
        QueueProgramEvent(CloseEvent, -1);
        return 0;
    case WM_COMMAND:
        if (lParam == 0 && HIWORD(wParam) == 1) { // accelerator
            if (LOWORD(wParam) == kTabNext || LOWORD(wParam) == kTabPrevious)
                MoveFocus(hwnd, LOWORD(wParam) == kTabNext);
            return 0;
        }
        if (lParam != 0 && HIWORD(wParam) == BN_CLICKED) { // STN_CLICKED has the same code
            int number = ControlNumberOf(reinterpret_cast<HWND>(lParam));
            if (number >= 0) QueueProgramEvent(ControlEvent, number);
            return 0;
        }
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Picture controls paint their bitmap themselves with AlphaBlend (gdi32's own
// entry, so msimg32 need not be loaded): a static's own SS_BITMAP drawing
// premultiplies some bitmaps a second time.
LRESULT CALLBACK PictureControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Claims the erase as done, because WM_PAINT fills the whole area itself; erasing first would
    // only add flicker.
    if (message == WM_ERASEBKGND) return 1;
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        auto it = g_controls.find(ControlNumberOf(hwnd));
        HBITMAP bitmap = it != g_controls.end() ? it->second.bitmap : nullptr;
        BITMAP info;
        if (bitmap && GetObjectW(bitmap, sizeof(info), &info)) {
            // The inner scope matters: selected is destroyed before memory, and both before
            // EndPaint gives up dc.
            const ScopedMemoryDc memory(CreateCompatibleDC(dc));
            const ScopedSelectObject selected(memory.Get(), bitmap);
            // Constant alpha 255 leaves the blending to each pixel's own alpha, and the colours
            // must already be multiplied by it. A channel of 128 with alpha 128 over a background
            // of 240 gives about 128 + 240 * 127 / 255, or 247.
            BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            GdiAlphaBlend(dc, 0, 0, info.bmWidth, info.bmHeight, memory.Get(), 0, 0, info.bmWidth,
                          info.bmHeight, blend);
        }
        EndPaint(hwnd, &paint);
        return 0;
    }
    return CallWindowProcW(g_staticProc, hwnd, message, wParam, lParam);
}

bool RegisterPlatformClass() {
    if (g_classRegistered) return true;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = PlatformWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Windows accepts a system colour in place of a brush when it is given as the colour's index
    // plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kWindowClass;
    g_classRegistered = RegisterClassExW(&wc) != 0;
    return g_classRegistered;
}

void PickFont() {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        g_ownFont.Reset(CreateFontIndirectW(&metrics.lfMessageFont));
    g_font = static_cast<HFONT>(g_ownFont ? g_ownFont.Get() : GetStockObject(DEFAULT_GUI_FONT));
}

// Shared by all control types: makes the child in the current window, gives it the font and
// records it. A control with the same number is destroyed first, even if it sits in another
// window, so a failed creation leaves the number unused.
HWND CreateChild(int number, const wchar_t* className, const std::wstring& text, DWORD style, int x,
                 int y, int width, int height) {
    if (!g_currentWindow) return nullptr;
    auto old = g_controls.find(number);
    if (old != g_controls.end()) {
        DestroyWindow(old->second.hwnd);
        ForgetControl(old);
    }
    HWND hwnd = CreateWindowExW(0, className, text.c_str(), style, DeviceX(x), DeviceY(y),
                                DeviceX(width), DeviceY(height), g_currentWindow,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(number)),
                                GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) return nullptr;
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(g_font), FALSE);
    g_controls[number] = {hwnd, g_currentWindow, nullptr};
    g_creationOrder.push_back(number);
    return hwnd;
}

HWND CreateWindowAt(int number, int x, int y, int innerWidth, int innerHeight,
                    const std::wstring& title, DWORD style, HWND parent) {
    if (!RegisterPlatformClass()) return nullptr;
    auto old = g_windows.find(number);
    if (old != g_windows.end()) {
        DestroyWindow(old->second.hwnd);
        g_windows.erase(old);
    }
    // The caller gives the inner size, and the frame is added around it. The adjusted rectangle
    // can start below zero: with borders of 8, an inner width of 100 becomes -8 to 108, hence
    // right minus left, 116, below.
    RECT outer = {0, 0, DeviceX(innerWidth), DeviceY(innerHeight)};
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    HWND hwnd = CreateWindowExW(0, kWindowClass, title.c_str(), style, DeviceX(x), DeviceY(y),
                                outer.right - outer.left, outer.bottom - outer.top, parent, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) return nullptr;
    g_windows[number] = {hwnd};
    g_currentWindow = hwnd;
    return hwnd;
}
} // namespace

// Steps through the indexes circularly and returns the first eligible one, or -1 for none. The
// focused index is tried last, so a lone eligible control keeps the focus.
int NextFocusIndex(const bool* eligible, int count, int focused, bool forward) {
    if (count <= 0) return -1;
    int step = forward ? 1 : -1;
    // Without a focused control the start lies just outside the list, so the first step lands on
    // index 0 going forward or count - 1 going back.
    int start = focused >= 0 ? focused : (forward ? -1 : count);
    for (int i = 1; i <= count; ++i) {
        // Adding count repairs the negative remainder C++ gives: from 0 backward among 3, -1 % 3
        // is -1, and -1 + 3 gives index 2. Forward from 2, 3 % 3 gives 0.
        int index = ((start + step * i) % count + count) % count;
        if (eligible[index]) return index;
    }
    return -1;
}

void StartWindowServices() {
    RegisterPlatformClass();
    PickFont();
    // Accelerators match the Shift state exactly, so plain Tab and Shift+Tab need an entry each.
    ACCEL keys[2] = {{FVIRTKEY, VK_TAB, kTabNext}, {FVIRTKEY | FSHIFT, VK_TAB, kTabPrevious}};
    g_accelerators.Reset(CreateAcceleratorTableW(keys, 2));
}

void StopWindowServices() {
    // Controls go while their parents still exist; destroying a window takes its children along
    // and would leave these handles stale.
    for (auto& entry : g_controls)
        DestroyWindow(entry.second.hwnd);
    g_controls.clear();
    g_creationOrder.clear();
    for (auto& entry : g_windows)
        DestroyWindow(entry.second.hwnd);
    g_windows.clear();
    g_currentWindow = nullptr;
    g_accelerators.Reset();
    // g_font may be the very font g_ownFont holds, so it is cleared before that font is released.
    g_font = nullptr;
    g_ownFont.Reset();
}

bool OpenWindow(int number, int x, int y, int innerWidth, int innerHeight,
                const std::wstring& title, DWORD style) {
    HWND hwnd = CreateWindowAt(number, x, y, innerWidth, innerHeight, title, style, nullptr);
    if (!hwnd) return false;
    RECT frame;
    GetWindowRect(hwnd, &frame);
    // The position passed in lasts only until here: the window moves to the origin worked out from
    // its full frame, borders included, and the primary screen's size.
    int left = CentredOrigin(frame.right - frame.left, GetSystemMetrics(SM_CXSCREEN));
    int top = CentredOrigin(frame.bottom - frame.top, GetSystemMetrics(SM_CYSCREEN));
    SetWindowPos(hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

bool ShowOpenedWindow(int number) {
    HWND hwnd = WindowHandle(number);
    if (!hwnd) return false;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    return UpdateWindow(hwnd) != 0;
}

bool DiscardWindow(int number) {
    auto window = g_windows.find(number);
    if (window == g_windows.end()) return false;
    const HWND hwnd = window->second.hwnd;
    // Only the table entries are dropped here; the control windows themselves go with their parent
    // in DestroyWindow below.
    for (auto it = g_controls.begin(); it != g_controls.end();)
        it = it->second.parent == hwnd ? ForgetControl(it) : std::next(it);
    g_windows.erase(window);
    // Makes CreateChild refuse further controls instead of creating them in a destroyed window.
    if (g_currentWindow == hwnd) g_currentWindow = nullptr;
    return DestroyWindow(hwnd) != 0;
}

// Like OpenWindow this makes the new window current, so controls created next go into it, but it
// keeps the given position and shows the window at once.
bool OpenChildWindow(int number, int x, int y, int innerWidth, int innerHeight,
                     const std::wstring& title, DWORD style, HWND parent) {
    if (!parent || !IsWindow(parent)) return false;
    HWND hwnd = CreateWindowAt(number, x, y, innerWidth, innerHeight, title, style, parent);
    if (!hwnd) return false;
    ShowWindow(hwnd, SW_SHOW);
    return true;
}

HWND WindowHandle(int number) {
    auto it = g_windows.find(number);
    return it == g_windows.end() ? nullptr : it->second.hwnd;
}

int WindowInnerWidth(int number) {
    RECT client;
    HWND hwnd = WindowHandle(number);
    if (!hwnd || !GetClientRect(hwnd, &client)) return 0;
    // Converts pixels back to the units callers use for sizes; an unknown window gives 0 above.
    return UnitsFromDevice(client.right - client.left, DisplayDpiX());
}

bool SetWindowState(int number, int showCommand) {
    HWND hwnd = WindowHandle(number);
    if (hwnd) ShowWindow(hwnd, showCommand);
    // Reports whether the window exists, since ShowWindow's own result only tells whether it was
    // visible before.
    return hwnd != nullptr;
}

bool AddWindowTimer(int number, UINT_PTR timer, UINT milliseconds) {
    HWND hwnd = WindowHandle(number);
    // With no timer procedure, ticks arrive as WM_TIMER in the window procedure and so reach the
    // callback. Setting the same timer number again replaces the earlier timer.
    return hwnd && SetTimer(hwnd, timer, milliseconds, nullptr) != 0;
}

// Takes effect at once for windows already open, as PlatformWindowProc looks at it for each
// message; null brings the built-in handling back.
void SetWindowCallback(WNDPROC callback) { g_callback = callback; }

// SS_NOTIFY makes the static report clicks, which become ControlEvent like a button's. The bitmap
// is only borrowed: dropping the control does not delete it, so it must stay valid as long as the
// control may paint.
bool CreatePictureControl(int number, int x, int y, int width, int height, HBITMAP bitmap) {
    HWND hwnd =
        CreateChild(number, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, x, y, width, height);
    if (!hwnd) return false;
    g_staticProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PictureControlProc)));
    g_controls[number].bitmap = bitmap;
    BITMAP info;
    int pixelWidth = 0, pixelHeight = 0;
    if (bitmap && GetObjectW(bitmap, sizeof(info), &info)) {
        pixelWidth = info.bmWidth;
        pixelHeight = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    }
    // The bitmap's own pixel size replaces the size asked for, so it is drawn unscaled; without a
    // bitmap the control shrinks to nothing.
    SetWindowPos(hwnd, nullptr, 0, 0, pixelWidth, pixelHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

bool CreatePushButton(int number, int x, int y, int width, int height, const std::wstring& text,
                      bool defaultStyle) {
    // WS_TABSTOP is the style IsTabEligible looks for; without it Tab would pass the button by.
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP |
                  (defaultStyle ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    return CreateChild(number, L"Button", text, style, x, y, width, height) != nullptr;
}

bool CreateTextControl(int number, int x, int y, int width, int height, const std::wstring& text,
                       bool centred) {
    // No WS_TABSTOP, so Tab skips text, and SS_NOPREFIX shows an ampersand as it is instead of
    // underlining the next letter.
    DWORD style = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_NOPREFIX | (centred ? SS_CENTER : SS_LEFT);
    return CreateChild(number, L"Static", text, style, x, y, width, height) != nullptr;
}

bool CreateCheckBox(int number, int x, int y, int width, int height, const std::wstring& text) {
    // BS_AUTOCHECKBOX lets the box flip its own mark on a click; the parent still gets BN_CLICKED.
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX | BS_CENTER;
    return CreateChild(number, L"Button", text, style, x, y, width, height) != nullptr;
}

HWND ControlHandle(int number) {
    auto it = g_controls.find(number);
    return it == g_controls.end() ? nullptr : it->second.hwnd;
}

bool ShowControl(int number) {
    HWND hwnd = ControlHandle(number);
    if (hwnd) ShowWindow(hwnd, SW_SHOW);
    return hwnd != nullptr;
}

bool HideControl(int number) {
    HWND hwnd = ControlHandle(number);
    // A hidden control also drops out of the Tab order, because IsTabEligible asks for visibility.
    if (hwnd) ShowWindow(hwnd, SW_HIDE);
    return hwnd != nullptr;
}

bool SetCheckBoxState(int number, bool checked) {
    HWND hwnd = ControlHandle(number);
    // BM_SETCHECK sends no BN_CLICKED, so setting the mark from code queues no ControlEvent.
    if (hwnd) SendMessageW(hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    return hwnd != nullptr;
}

bool CheckBoxIsChecked(int number) {
    HWND hwnd = ControlHandle(number);
    return hwnd && SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// For the message loop: true means the key was turned into a command and already handled, so the
// message must not be dispatched again. Tab keys are left alone while the active window is not one
// from g_windows.
bool TranslatePlatformAccelerator(MSG& msg) {
    if (!g_accelerators) return false;
    HWND active = GetActiveWindow();
    if (!active) return false;
    bool ours = false;
    for (const auto& entry : g_windows)
        if (entry.second.hwnd == active) ours = true;
    return ours && TranslateAcceleratorW(active, g_accelerators.Get(), &msg) != 0;
}
