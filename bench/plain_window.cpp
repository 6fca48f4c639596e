// The reference for the window benchmark: one plain window of the
// installer's inner size and frame, centred, white, closed the default way.
#include <windows.h>

namespace {
// Closing needs no case here: DefWindowProcW answers WM_CLOSE by destroying the window, and the
// WM_DESTROY that follows posts the quit message that ends the loop in wWinMain.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PlainProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // DefWindowProcW erases with this brush, so the white needs no WM_PAINT code.
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = L"PlainWindow";
    if (!RegisterClassExW(&wc)) return 0;

    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT outer = {0, 0, 640, 405};
    // Grows the client area outwards, so left and top turn negative: with a 3-pixel border, left
    // is -3, right 643 and the width 646.
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Plain Window", style,
                                (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                                (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height,
                                nullptr, nullptr, instance, nullptr);
    if (!hwnd) return 0;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    // Paints now, ahead of the message loop.
    UpdateWindow(hwnd);
    MSG msg;
    // Above zero, since GetMessageW returns -1 on an error.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
