// Another program's window for the several-monitor tests: a plain white
// window with a thin border (no caption, whose colour would tell whether it
// is active) at the place the command line gives ("X Y WIDTH HEIGHT"), shown
// without taking the focus, until it is closed.
#include <windows.h>

#include <cstdlib>

namespace {
LRESULT CALLBACK OtherProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int place[4] = {0, 0, 400, 300};
    for (int i = 0; i < 4 && i + 1 < __argc; ++i)
        place[i] = _wtoi(__wargv[i + 1]);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = OtherProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = L"OtherProgram";
    if (!RegisterClassExW(&wc)) return 1;
    HWND hwnd =
        CreateWindowExW(0, wc.lpszClassName, L"Another program", WS_POPUP | WS_BORDER, place[0],
                        place[1], place[2], place[3], nullptr, nullptr, instance, nullptr);
    if (!hwnd) return 1;
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
