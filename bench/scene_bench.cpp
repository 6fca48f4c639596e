// Times the saver's run mode from "/s" to the scene's first frame in the
// emulator's window. The saver is started as Windows starts it; the first
// frame is the first look at the emulator's window (polled every few
// milliseconds) that shows sky above the horizon and sea below: at an
// eighth of its width, a quarter of the way down a lit pixel, and three
// quarters of the way down another of a blue colour. The emulator's own logo
// and the DOS prompt show no such pair. The emulator is left running for
// run_scene_bench.sh, which measures its processor use.
// Usage: scene_bench.exe SAVER [SECONDS]   (default 20: how long to wait)
#include "clock.h"

#include <cstdio>
#include <cwchar>
#include <string>

namespace {
// The emulator's window when it is visible, else null.
HWND EmulatorWindow() {
    HWND window = FindWindowW(L"SDL_app", L"DOSBox");
    return window && IsWindowVisible(window) ? window : nullptr;
}

bool ShowsSkyAndSea(HWND window) {
    RECT r = {};
    if (!GetClientRect(window, &r) || r.right < 8 || r.bottom < 4) return false;
    POINT sky = {r.right / 8, r.bottom / 4}, sea = {r.right / 8, r.bottom * 3 / 4};
    ClientToScreen(window, &sky);
    ClientToScreen(window, &sea);
    HDC screen = GetDC(nullptr);
    const COLORREF up = GetPixel(screen, sky.x, sky.y), down = GetPixel(screen, sea.x, sea.y);
    ReleaseDC(nullptr, screen);
    if (up == CLR_INVALID || down == CLR_INVALID || up == 0 || up == down) return false;
    // The sea is blue above all: the logo is orange, white and black.
    return GetBValue(down) > GetRValue(down) && GetBValue(down) > GetGValue(down);
}
} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: scene_bench SAVER [SECONDS]\n");
        return 2;
    }
    const double wait = argc > 2 ? _wtof(argv[2]) : 20.0;
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\" /s";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    const double start = SecondsNow();
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        std::fprintf(stderr, "could not start the saver, error %lu\n", GetLastError());
        return 1;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    double window = -1;
    for (;;) {
        const double now = SecondsNow() - start;
        HWND emulator = EmulatorWindow();
        if (emulator && window < 0) window = now;
        if (emulator && ShowsSkyAndSea(emulator)) {
            std::printf("emulator window: %.0f ms\nfirst frame: %.0f ms\n", window * 1000,
                        now * 1000);
            return 0;
        }
        if (now > wait) break;
        Sleep(2);
    }
    if (window >= 0)
        std::printf("emulator window: %.0f ms\n", window * 1000);
    else
        std::printf("no emulator window\n");
    std::printf("no scene within %.0f s\n", wait);
    return 3;
}
