// Stand-in for the DOS emulator of the data folder: takes the launcher's command line, reads
// the configuration it names, and shows a plain window listing the start-up lines it would run.
// It ends like a screen saver, on a key, a click or a clear mouse movement.
#include "conf.h"

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const wchar_t WindowClassName[] = L"BrimwaterStandinEmulator";
const wchar_t WindowTitle[] = L"Brimwater - emulator stand-in";
const COLORREF BackgroundColour = RGB(16, 20, 28);
const COLORREF TitleColour = RGB(235, 235, 240);
const COLORREF TextColour = RGB(170, 180, 195);
const COLORREF LineColour = RGB(140, 220, 160);
const int WindowedWidth = 640;
const int WindowedHeight = 400;
// Mouse travel, in pixels from where the pointer was at start, that counts as "moved".
const int MoveThreshold = 8;

std::wstring ConfigPath;
std::vector<std::wstring> StartupLines;
POINT StartCursor;
HFONT TitleFont;
HFONT TextFont;
HFONT MonoFont;

int ScaleY(HDC dc, int points) { return -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72); }

HFONT MakeFont(HDC dc, int points, int weight, DWORD pitchAndFamily, const wchar_t* face) {
    return CreateFontW(ScaleY(dc, points), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, pitchAndFamily,
                       face);
}

void MakeFonts() {
    HDC dc = GetDC(nullptr);
    TitleFont = MakeFont(dc, 28, FW_BOLD, VARIABLE_PITCH | FF_SWISS, L"Arial");
    TextFont = MakeFont(dc, 12, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, L"Arial");
    MonoFont = MakeFont(dc, 12, FW_NORMAL, FIXED_PITCH | FF_MODERN, L"Courier New");
    ReleaseDC(nullptr, dc);
}

void DeleteFonts() {
    DeleteObject(TitleFont);
    DeleteObject(TextFont);
    DeleteObject(MonoFont);
}

// Draws one line at y in the given font and colour and moves y below it.
void DrawLine(HDC dc, int x, int& y, HFONT font, COLORREF colour, const std::wstring& text) {
    SelectObject(dc, font);
    SetTextColor(dc, colour);
    TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
    TEXTMETRICW metrics;
    GetTextMetricsW(dc, &metrics);
    y += metrics.tmHeight + metrics.tmExternalLeading;
}

void Paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    SetBkMode(dc, TRANSPARENT);
    int margin = MulDiv(24, GetDeviceCaps(dc, LOGPIXELSX), 96);
    int gap = MulDiv(12, GetDeviceCaps(dc, LOGPIXELSY), 96);
    int x = margin;
    int y = margin;
    DrawLine(dc, x, y, TitleFont, TitleColour, L"Brimwater");
    DrawLine(dc, x, y, TextFont, TextColour,
             L"Stand-in for the DOS emulator: the real emulator is not part of this build.");
    DrawLine(dc, x, y, TextFont, TextColour, L"Configuration: " + ConfigPath);
    y += gap;
    DrawLine(dc, x, y, TextFont, TextColour, L"Start-up lines it would run:");
    for (const std::wstring& line : StartupLines)
        DrawLine(dc, x + margin, y, MonoFont, LineColour, line);
    y += gap;
    DrawLine(dc, x, y, TextFont, TextColour, L"Press a key, click or move the mouse to end.");
    EndPaint(window, &ps);
}

// Windows sends mouse moves when a window appears under a resting pointer; only real travel
// away from the starting point ends the saver.
bool MovedClearly() {
    POINT now;
    if (!GetCursorPos(&now)) return false;
    return std::abs(now.x - StartCursor.x) > MoveThreshold ||
           std::abs(now.y - StartCursor.y) > MoveThreshold;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        DestroyWindow(window);
        return 0;
    case WM_MOUSEMOVE:
        if (MovedClearly()) DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(StandinExitDone);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterWindowClass(HINSTANCE instance) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = CreateSolidBrush(BackgroundColour);
    wc.lpszClassName = WindowClassName;
    return RegisterClassExW(&wc) != 0;
}

HWND CreateFullscreenWindow(HINSTANCE instance) {
    return CreateWindowExW(WS_EX_TOPMOST, WindowClassName, WindowTitle, WS_POPUP, 0, 0,
                           GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                           nullptr, instance, nullptr);
}

HWND CreateCaptionedWindow(HINSTANCE instance) {
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT rect = {0, 0, WindowedWidth, WindowedHeight};
    AdjustWindowRectEx(&rect, style, FALSE, 0);
    return CreateWindowExW(0, WindowClassName, WindowTitle, style, CW_USEDEFAULT, CW_USEDEFAULT,
                           rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                           instance, nullptr);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    if (!ParseEmulatorCommandLine(GetCommandLineW(), ConfigPath)) return StandinExitBadArguments;
    std::wstring config;
    if (!ReadConfigFile(ConfigPath, config)) return StandinExitNoConfig;
    StartupLines = AutoexecLines(config);

    if (!RegisterWindowClass(instance)) return EXIT_FAILURE;
    MakeFonts();
    HWND window = WantsFullscreen(config) ? CreateFullscreenWindow(instance)
                                          : CreateCaptionedWindow(instance);
    if (!window) return EXIT_FAILURE;
    GetCursorPos(&StartCursor);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);

    MSG msg = {};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DeleteFonts();
    return static_cast<int>(msg.wParam);
}
