// Processor use of the launcher's preview, side by side with an idle Win32
// window, over the same seconds of one run. The preview runs in two host
// windows made here: once with Direct3D 9 and once, with Wine told to offer
// no 3D, on its GDI stand-in. The idle window is this program again,
// started with --idle.
//
// The times come from GetProcessTimes. Wine reports none for other
// processes, so under Wine on Linux they are read from /proc instead
// (through drive Z:), where Wine's processes show their Windows command
// lines: each thread's scheduler time, in nanoseconds, summed. Work that the
// wineserver or the X server does for a process is counted in neither.
//
// A third window runs the preview's own 16 ms timer and does nothing else:
// what the preview's loop costs beyond its timer is the difference.
//
// Usage: preview_bench <launcher path> [seconds, default 10]
#include "temp_folder.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
const wchar_t kHostClass[] = L"PreviewBenchHost";
const wchar_t kIdleClass[] = L"PreviewBenchIdle";
const UINT kPreviewTimerMs = 16; // the launcher's preview timer
const DWORD kStartMs = 15000;

struct Measured {
    const char* name;
    std::string marker; // unique in its command line
    PROCESS_INFORMATION process;
    int unixPid;
    ULONGLONG busy100ns; // kernel + user over the measured span
};

HWND OpenWindowOfClass(const wchar_t* className, const wchar_t* title, int x, int y) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN | WS_VISIBLE;
    RECT outer = {0, 0, 152, 112};
    AdjustWindowRect(&outer, style, FALSE);
    return CreateWindowExW(0, className, title, style, x, y, outer.right - outer.left,
                           outer.bottom - outer.top, nullptr, nullptr, wc.hInstance, nullptr);
}

// An idle window; with `ticking`, the preview's timer runs in it too.
int RunIdleWindow(bool ticking) {
    HWND window = OpenWindowOfClass(kIdleClass, L"Idle window", 400, 40);
    if (ticking) SetTimer(window, 1, kPreviewTimerMs, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}

// Keeps our host windows answering while we wait.
void PumpFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

bool Start(const std::wstring& commandLine, PROCESS_INFORMATION& process) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    std::wstring writable = commandLine;
    return CreateProcessW(nullptr, &writable[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process) != 0;
}

bool HasIdleWindow(DWORD processId) {
    for (HWND w = FindWindowExW(nullptr, nullptr, kIdleClass, nullptr); w;
         w = FindWindowExW(nullptr, w, kIdleClass, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == processId) return true;
    }
    return false;
}

// Ready once it waits for messages with nothing left to do. This program is
// a console one, for which that is never reported: the idle window counts as
// ready once it exists.
bool WaitUntilReady(const PROCESS_INFORMATION& process, bool idleWindow) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kStartMs) {
        if (idleWindow ? HasIdleWindow(process.dwProcessId)
                       : WaitForInputIdle(process.hProcess, 0) == 0)
            return true;
        PumpFor(20);
    }
    return false;
}

ULONGLONG WindowsBusyTime(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    auto value = [](const FILETIME& t) {
        return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return value(kernel) + value(user);
}

bool UnderWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// The Unix process whose command line holds the marker; 0 when none does.
int UnixPidOf(const std::string& marker) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &entry);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int found = 0;
    do {
        const int pid = _wtoi(entry.cFileName);
        if (pid <= 0) continue;
        std::string line = ReadBytes(L"Z:\\proc\\" + std::wstring(entry.cFileName) + L"\\cmdline");
        for (char& c : line)
            if (c == '\0') c = ' ';
        if (line.find(marker) != std::string::npos) found = pid;
    } while (!found && FindNextFileW(search, &entry));
    FindClose(search);
    return found;
}

// The scheduler's run time of every thread of the process, from
// /proc/<pid>/task/<tid>/schedstat (nanoseconds), in 100 ns units.
ULONGLONG UnixBusyTime(int pid) {
    const std::wstring tasks = L"Z:\\proc\\" + std::to_wstring(pid) + L"\\task\\";
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((tasks + L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return 0;
    ULONGLONG nanoseconds = 0;
    do {
        if (_wtoi(entry.cFileName) > 0)
            nanoseconds +=
                strtoull(ReadBytes(tasks + entry.cFileName + L"\\schedstat").c_str(), nullptr, 10);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return nanoseconds / 100;
}

ULONGLONG BusyTime(const Measured& m) {
    return m.unixPid ? UnixBusyTime(m.unixPid) : WindowsBusyTime(m.process.hProcess);
}

void PrintLine(const Measured& m, double seconds) {
    const double busyMs = m.busy100ns / 10000.0;
    printf("%-28s %9.1f ms of processor in %.1f s (%.2f %% of one core)\n", m.name, busyMs, seconds,
           busyMs / (seconds * 10.0));
}

// An idle time below the clock's resolution counts as one step of it, so
// the ratio is then a lower bound.
void Ratio(const Measured& m, const Measured& idle, ULONGLONG resolution100ns) {
    if (idle.busy100ns >= resolution100ns)
        printf("%-28s %.1f x the %s\n", m.name, double(m.busy100ns) / idle.busy100ns, idle.name);
    else
        printf("%-28s over %.0f x the %s (below the %.3f ms resolution)\n", m.name,
               double(m.busy100ns) / resolution100ns, idle.name, resolution100ns / 10000.0);
}

// Counts the programs that already ended, then ends the rest.
int StopAll(Measured* runs, int count) {
    int ended = 0;
    for (int i = 0; i < count; ++i) {
        HANDLE process = runs[i].process.hProcess;
        if (!process) continue;
        if (WaitForSingleObject(process, 0) != WAIT_TIMEOUT) ++ended;
        TerminateProcess(process, 0);
        CloseHandle(process);
        CloseHandle(runs[i].process.hThread);
    }
    return ended;
}

// Fills in each run's busy time over `seconds`; returns the seconds that
// actually passed, or 0 when a program cannot be measured.
double Measure(Measured* runs, int count, double seconds) {
    const bool fromProc = UnderWine();
    for (int i = 0; i < count; ++i)
        if (fromProc && !(runs[i].unixPid = UnixPidOf(runs[i].marker))) {
            fprintf(stderr, "%s not found in /proc\n", runs[i].name);
            return 0;
        }
    printf("processor times from %s\n", fromProc ? "/proc (Wine)" : "GetProcessTimes");
    std::vector<ULONGLONG> before(count);
    for (int i = 0; i < count; ++i)
        before[i] = BusyTime(runs[i]);
    LARGE_INTEGER frequency, t0, t1;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&t0);
    PumpFor(DWORD(seconds * 1000));
    QueryPerformanceCounter(&t1);
    for (int i = 0; i < count; ++i)
        runs[i].busy100ns = BusyTime(runs[i]) - before[i];
    return double(t1.QuadPart - t0.QuadPart) / frequency.QuadPart;
}
} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 2 && std::wstring(argv[1]) == L"--idle") return RunIdleWindow(false);
    if (argc >= 2 && std::wstring(argv[1]) == L"--ticking") return RunIdleWindow(true);
    if (argc < 2) {
        fprintf(stderr, "usage: preview_bench <launcher path> [seconds]\n");
        return 2;
    }
    const std::wstring launcher = L"\"" + std::wstring(argv[1]) + L"\"";
    const double seconds = argc >= 3 ? _wtof(argv[2]) : 10.0;

    HWND direct3dHost = OpenWindowOfClass(kHostClass, L"Preview bench (Direct3D)", 40, 40);
    HWND gdiHost = OpenWindowOfClass(kHostClass, L"Preview bench (GDI)", 220, 40);
    const std::wstring direct3dParams = L"/p " + std::to_wstring(uintptr_t(direct3dHost));
    const std::wstring gdiParams = L"/p " + std::to_wstring(uintptr_t(gdiHost));
    const std::wstring idleParams = L"--idle " + std::to_wstring(GetCurrentProcessId());
    const std::wstring tickingParams = L"--ticking " + std::to_wstring(GetCurrentProcessId());
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    auto narrow = [](const std::wstring& text) { return std::string(text.begin(), text.end()); };
    Measured runs[4] = {{"preview, Direct3D 9", narrow(direct3dParams), {}, 0, 0},
                        {"preview, GDI stand-in", narrow(gdiParams), {}, 0, 0},
                        {"idle window", narrow(idleParams), {}, 0, 0},
                        {"window with a 16 ms timer", narrow(tickingParams), {}, 0, 0}};

    bool started = Start(launcher + L" " + direct3dParams, runs[0].process);
    SetEnvironmentVariableW(L"WINE_D3D_CONFIG", L"renderer=no3d");
    started = Start(launcher + L" " + gdiParams, runs[1].process) && started;
    SetEnvironmentVariableW(L"WINE_D3D_CONFIG", nullptr);
    started = Start(L"\"" + std::wstring(self) + L"\" " + idleParams, runs[2].process) && started;
    started =
        Start(L"\"" + std::wstring(self) + L"\" " + tickingParams, runs[3].process) && started;
    for (const Measured& m : runs)
        if (started && !WaitUntilReady(m.process, &m >= &runs[2])) {
            fprintf(stderr, "%s did not start\n", m.name);
            started = false;
        }
    PumpFor(1000); // past the start-up work
    const double elapsed = started ? Measure(runs, 4, seconds) : 0;
    const int ended = StopAll(runs, 4);
    if (elapsed <= 0) return 1;

    for (const Measured& m : runs)
        PrintLine(m, elapsed);
    // /proc counts nanoseconds; Windows' times move in steps of about 15.6 ms.
    const ULONGLONG resolution = runs[2].unixPid ? 10 : 156250;
    Ratio(runs[0], runs[2], resolution);
    Ratio(runs[1], runs[2], resolution);
    Ratio(runs[3], runs[2], resolution);
    Ratio(runs[0], runs[3], resolution);
    if (ended) fprintf(stderr, "%d program(s) ended during the measurement\n", ended);
    return ended ? 1 : 0;
}
