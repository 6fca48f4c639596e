// Stand-in for the DOS emulator of the data folder: takes the launcher's command line, reads
// the configuration it names, and shows the Brimwater sunset as a screen saver would, on
// every monitor, with the sea's sound when the saver's settings ask for it. It ends like a
// screen saver, on a key, a click or a clear mouse movement.
#include "conf.h"
#include "scene.h"
#include "sea_sound.h"
#include "system_functions.h"

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const wchar_t WindowClassName[] = L"BrimwaterStandinEmulator";
const wchar_t WindowTitle[] = L"Brimwater - emulator stand-in";
const int WindowedWidth = 640;
const int WindowedHeight = 400;
// Mouse travel, in pixels from where the pointer was at start, that counts as "moved".
const int MoveThreshold = 8;
// About 20 frames a second: smooth enough for a slow sea, cheap on the processor.
const UINT FrameMilliseconds = 50;
const UINT_PTR FrameTimer = 1;
const int SeaSoundSeconds = 12;
// A command line shown in a message is cut to this many characters.
const size_t ShownCommandLine = 400;

// One scene per monitor, each drawn small and stretched to its place in the window. Monitors
// of one size show one scene, drawn once per frame.
struct Panel {
    RECT place;   // in the window's client coordinates
    size_t scene; // in Scenes
};

std::vector<Panel> Panels;
std::vector<Scene> Scenes;
POINT StartCursor;
LARGE_INTEGER StartTime;
LARGE_INTEGER TimeFrequency;
std::vector<int16_t> SeaSamples;

double SecondsSinceStart() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart - StartTime.QuadPart) / double(TimeFrequency.QuadPart);
}

void AddPanel(const RECT& place) {
    const int width = place.right - place.left, height = place.bottom - place.top;
    const int reduction = SceneReduction(width, height);
    const int sceneWidth = (width + reduction - 1) / reduction;
    const int sceneHeight = (height + reduction - 1) / reduction;
    size_t scene = 0;
    while (scene < Scenes.size() &&
           (Scenes[scene].width != sceneWidth || Scenes[scene].height != sceneHeight))
        ++scene;
    if (scene == Scenes.size()) {
        Scenes.emplace_back();
        PrepareScene(Scenes.back(), sceneWidth, sceneHeight);
    }
    Panels.push_back({place, scene});
}

BOOL CALLBACK AddMonitorPanel(HMONITOR, HDC, LPRECT monitor, LPARAM) {
    RECT place = *monitor;
    OffsetRect(&place, -GetSystemMetrics(SM_XVIRTUALSCREEN), -GetSystemMetrics(SM_YVIRTUALSCREEN));
    AddPanel(place);
    return TRUE;
}

// Each monitor gets a whole scene of its own, so none is stretched across a seam.
void LayOutPanels(HWND window, bool fullscreen) {
    Panels.clear();
    Scenes.clear();
    if (fullscreen) EnumDisplayMonitors(nullptr, nullptr, AddMonitorPanel, 0);
    if (Panels.empty()) {
        RECT client;
        GetClientRect(window, &client);
        AddPanel(client);
    }
}

void ShowPanel(HDC dc, const Panel& panel) {
    const Scene& s = Scenes[panel.scene];
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = s.width;
    info.bmiHeader.biHeight = -s.height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // The drawn size rounds up, so the stretch is a shade under the reduction at most.
    StretchDIBits(dc, panel.place.left, panel.place.top, panel.place.right - panel.place.left,
                  panel.place.bottom - panel.place.top, 0, 0, s.width, s.height, s.frame.data(),
                  &info, DIB_RGB_COLORS, SRCCOPY);
}

void ShowPanels(HDC dc) {
    SetStretchBltMode(dc, COLORONCOLOR);
    for (const Panel& panel : Panels)
        ShowPanel(dc, panel);
}

void DrawNextFrame(HWND window) {
    const double now = SecondsSinceStart();
    for (Scene& scene : Scenes)
        DrawSceneFrame(scene, now);
    HDC dc = GetDC(window);
    if (!dc) return;
    ShowPanels(dc);
    ReleaseDC(window, dc);
}

void Paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (dc) ShowPanels(dc);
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
    case WM_ERASEBKGND:
        return 1; // every pixel is painted over at once
    case WM_TIMER:
        if (wParam == FrameTimer) DrawNextFrame(window);
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            SetCursor(nullptr);
            return TRUE;
        }
        break;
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
        KillTimer(window, FrameTimer);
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
    wc.lpszClassName = WindowClassName;
    return RegisterClassExW(&wc) != 0;
}

// The whole virtual screen: every monitor, wherever it stands.
HWND CreateFullscreenWindow(HINSTANCE instance) {
    return CreateWindowExW(
        WS_EX_TOPMOST, WindowClassName, WindowTitle, WS_POPUP, GetSystemMetrics(SM_XVIRTUALSCREEN),
        GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN),
        GetSystemMetrics(SM_CYVIRTUALSCREEN), nullptr, nullptr, instance, nullptr);
}

HWND CreateCaptionedWindow(HINSTANCE instance) {
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT rect = {0, 0, WindowedWidth, WindowedHeight};
    AdjustWindowRectEx(&rect, style, FALSE, 0);
    return CreateWindowExW(0, WindowClassName, WindowTitle, style, CW_USEDEFAULT, CW_USEDEFAULT,
                           rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                           instance, nullptr);
}

// The system's own words for an error code, without the line end it ends in.
std::wstring SystemMessage(DWORD error) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = text ? text : L"";
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
        message.pop_back();
    return message.empty() ? L"Error " + std::to_wstring(error) + L"." : message;
}

// Started by the saver, a refusal would otherwise look like nothing happening at all.
int Refuse(const std::wstring& text, int exitCode) {
    MessageBoxW(nullptr, text.c_str(), WindowTitle,
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
    return exitCode;
}

int RefuseCommandLine() {
    std::wstring shown = GetCommandLineW();
    if (shown.size() > ShownCommandLine) shown = shown.substr(0, ShownCommandLine) + L"...";
    return Refuse(L"The emulator stand-in was started with a command line it does not "
                  L"accept:\n\n" +
                      shown +
                      L"\n\nIt takes -conf with the configuration file, and optionally "
                      L"-noconsole and -exit, each once.",
                  StandinExitBadArguments);
}

int RefuseConfig(const std::wstring& path, DWORD error) {
    return Refuse(L"The emulator configuration cannot be read:\n\n" + path + L"\n\n" +
                      SystemMessage(error),
                  StandinExitNoConfig);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // Real pixels on every monitor, so the scene fills each one at any DPI. Looked up, since
    // Windows XP has no such call.
    if (auto dpiAware = User32().SetProcessDPIAware) dpiAware();
    std::wstring configPath;
    if (!ParseEmulatorCommandLine(GetCommandLineW(), configPath)) return RefuseCommandLine();
    std::wstring config;
    if (!ReadConfigFile(configPath, config)) return RefuseConfig(configPath, GetLastError());
    const bool fullscreen = WantsFullscreen(config);

    if (!RegisterWindowClass(instance)) return EXIT_FAILURE;
    HWND window = fullscreen ? CreateFullscreenWindow(instance) : CreateCaptionedWindow(instance);
    if (!window) return EXIT_FAILURE;
    QueryPerformanceFrequency(&TimeFrequency);
    QueryPerformanceCounter(&StartTime);
    LayOutPanels(window, fullscreen);
    for (Scene& scene : Scenes)
        DrawSceneFrame(scene, 0);
    GetCursorPos(&StartCursor);
    if (fullscreen) ShowCursor(FALSE);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window); // the first frame at once, not a moment of black
    SetForegroundWindow(window);
    SetTimer(window, FrameTimer, FrameMilliseconds, nullptr);

    // Without a sound device this stays silent, and nothing else changes.
    if (WantsSound(SaverSettingsPath(configPath))) {
        SeaSamples = MakeSeaSound(SeaSoundRate, SeaSoundSeconds);
        StartSeaSound(SeaSamples, SeaSoundRate);
    }

    MSG msg = {};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    StopSeaSound();
    return static_cast<int>(msg.wParam);
}
