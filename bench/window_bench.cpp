// Start-up and shut-down of the installer window next to a plain window:
// process start to the window being shown and to its content being painted,
// the peak working set once it waits for input, and a close request to
// process exit. Run by hand (run_window_bench.sh).
//
// window_bench INSTALLER.exe PLAIN.exe [runs]   (Windows paths)
#include "clock.h"
#include "stats.h"

#include "e2e.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mmsystem.h>
#include <psapi.h>
#include <string>
#include <vector>

namespace {
struct Program {
    const wchar_t* label;
    std::wstring exe;
    const wchar_t* title;
    bool picture; // painted once the picture's centre shows; else once white
};

struct Times {
    double shown = -1, painted = -1, exited = -1;
    double peakMb = -1;
};

double Now() { return 1000.0 * SecondsNow(); } // milliseconds

// The pixel at the centre of the window's content: the picture for the
// installer (its top 360 of 405 rows), the whole client area for the plain window.
bool ContentPainted(HWND window, bool picture) {
    RECT client;
    GetClientRect(window, &client);
    POINT centre = {client.right / 2, picture ? client.bottom * 180 / 405 : client.bottom / 2};
    ClientToScreen(window, &centre);
    const COLORREF pixel = ScreenPixel(centre.x, centre.y);
    if (picture) return pixel != GetSysColor(COLOR_BTNFACE) && pixel != RGB(0, 0, 0);
    return pixel == RGB(255, 255, 255);
}

bool MeasureOnce(const Program& program, Times& times) {
    const double start = Now();
    Process process;
    if (!StartProgram(program.exe, L"", process)) return false;
    HWND window = nullptr;
    const double deadline = start + 30000;
    while (Now() < deadline) {
        if (!window) window = FindTopWindow(process.id, program.title);
        if (window && times.shown < 0 && IsWindowVisible(window)) times.shown = Now() - start;
        if (times.shown >= 0 && ContentPainted(window, program.picture)) {
            times.painted = Now() - start;
            break;
        }
        Sleep(1);
    }
    if (times.painted < 0) {
        KillProgram(process);
        return false;
    }
    Sleep(300); // let it settle into waiting for input
    PROCESS_MEMORY_COUNTERS memory = {};
    if (GetProcessMemoryInfo(process.handle, &memory, sizeof(memory)))
        times.peakMb = double(memory.PeakWorkingSetSize) / (1024.0 * 1024.0);
    const double request = Now();
    PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD code = 0;
    if (!WaitForExit(process, 30000, &code)) {
        KillProgram(process);
        return false;
    }
    times.exited = Now() - request;
    return true;
}
} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_bench INSTALLER.exe PLAIN.exe [runs]\n");
        return 2;
    }
    const int runs = argc > 3 ? std::max(1, _wtoi(argv[3])) : 10;
    timeBeginPeriod(1);
    Program programs[2] = {
        {L"installer", argv[1], kInstallerTitle, true},
        {L"plain", argv[2], L"Plain Window", false},
    };
    std::vector<double> shown[2], painted[2], exited[2], peak[2];
    // One unmeasured run each warms the file cache and the Wine server.
    for (int i = -1; i < runs; ++i)
        for (int p = 0; p < 2; ++p) {
            Times t;
            if (!MeasureOnce(programs[p], t)) {
                std::fwprintf(stderr, L"%ls: no window or no exit\n", programs[p].label);
                return 1;
            }
            if (i < 0) continue;
            shown[p].push_back(t.shown);
            painted[p].push_back(t.painted);
            exited[p].push_back(t.exited);
            peak[p].push_back(t.peakMb);
        }

    std::printf("%d runs each, milliseconds (median / minimum)\n", runs);
    std::printf("%-28s %20s %20s %8s\n", "", "installer", "plain window", "ratio");
    auto row = [](const char* name, const std::vector<double>& a, const std::vector<double>& b) {
        std::printf("%-28s %10.1f / %7.1f %10.1f / %7.1f %8.2f\n", name, Median(a), Minimum(a),
                    Median(b), Minimum(b), Median(b) > 0 ? Median(a) / Median(b) : 0.0);
    };
    row("start to window shown", shown[0], shown[1]);
    row("start to first paint", painted[0], painted[1]);
    row("close request to exit", exited[0], exited[1]);
    row("peak working set, MB", peak[0], peak[1]);
    return 0;
}
