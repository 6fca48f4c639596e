// Brimwater against a peer, side by side and alternating in one run:
//  - whole-process install: ours from process start until its window says
//    "Screen Saver Installed!", the Install button pressed with BM_CLICK once
//    the window is complete and waits for input, and the settle pause taken
//    out (from the press being taken to the temporary archive appearing,
//    which the action creates right after the pause; the saver file comes
//    last); the peer from process start to
//    exit with /S. Both carry the same saver and kit and must leave the same
//    files, byte for byte.
//  - start to first paint: process start until the window's content shows
//    (ours: the picture and the Install button's caption; the peer: its
//    Install button's caption), then the peak working set one second later.
//  - /s: process start until a stand-in emulator, started by the program,
//    has read the performance counter; ours against a minimal launcher.
// Run by hand through run_peer_bench.sh; it installs into its prefix.
//
// peer_bench OURS.exe PEER.exe SAVER.scr MINIMAL.exe EMULATOR.exe KIT [rounds]
//   (Windows paths; KIT is the folder whose tree both must install)
#include "clock.h"
#include "stats.h"

#include "e2e.h"
#include "temp_folder.h"
#include "tree_fixture.h"

#include <mmsystem.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {
const DWORD kTimeout = 60000;
const wchar_t kPeerTitle[] = L"Brimwater Setup: Installation Folder";

struct Programs {
    std::wstring ours, peer, saver, minimal, emulator, kit;
};

struct Series {
    std::vector<double> ours, peer;
};

double Now() { return 1000.0 * SecondsNow(); } // milliseconds

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Ends the program: a close request first, then by force.
void Close(Process& process, HWND window) {
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    if (!WaitForExit(process, 5000, nullptr)) KillProgram(process);
}

// Both installers must leave exactly the kit's tree, byte for byte, and the saver.
bool InstalledAsKit(const Programs& programs, const wchar_t* who) {
    const std::wstring saver = PrefixSystemFolder() + L"Brimwater.scr";
    const std::wstring data = PrefixDataFolder();
    const std::set<std::wstring> tree = TreeContents(programs.kit);
    bool same = ReadBytes(saver) == ReadBytes(programs.saver) && TreeContents(data) == tree;
    for (auto path = tree.begin(); same && path != tree.end(); ++path)
        same = path->back() == L'\\' || ReadBytes(data + *path) == ReadBytes(programs.kit + *path);
    if (!same) std::fwprintf(stderr, L"%ls: the installed files differ from the kit\n", who);
    return same;
}

// Where the action puts the carried archive, in the temporary folder that
// this process shares with the installer; nothing else stands there.
std::wstring TemporaryArchive() {
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, folder);
    const std::wstring path = std::wstring(folder) + L"Quillmar.zip";
    DeleteFileW(path.c_str());
    return path;
}

bool OursInstall(const Programs& programs, double* whole, double* pause) {
    const std::wstring archive = TemporaryArchive();
    const double start = Now();
    Process process;
    if (!StartProgram(programs.ours, L"", process)) return false;
    // Pressed once the window is complete and its thread waits for input,
    // so the press is taken at once. Waiting for input idle first keeps the
    // polling, which loads the Wine server, off the start-up.
    HWND window = nullptr;
    const ChildInfo* button = nullptr;
    const ChildInfo* installed = nullptr;
    std::vector<ChildInfo> children;
    const double deadline = start + kTimeout;
    while (Now() < deadline) {
        WaitForInputIdle(process.handle, kTimeout);
        if (!window) window = FindTopWindow(process.id, kInstallerTitle);
        if (window) children = ListChildren(window);
        button = FindChild(children, InstallButton);
        installed = FindChild(children, InstalledText);
        if (button && button->visible && installed && WaitForInputIdle(process.handle, 0) == 0)
            break;
        Sleep(1);
    }
    if (!button || !installed) {
        KillProgram(process);
        return false;
    }
    // The press is taken before BM_CLICK returns; the action then shows its
    // status line, pauses, and places the archive first of all.
    ClickButton(button->hwnd);
    const double pauseStart = Now();
    double pauseEnd = -1, done = -1;
    while (done < 0 && Now() < deadline) {
        if (pauseEnd < 0 && Exists(archive)) pauseEnd = Now();
        if (IsWindowVisible(installed->hwnd)) done = Now();
        Sleep(1);
    }
    Close(process, window);
    if (done < 0 || pauseEnd < 0) return false;
    *pause = pauseEnd - pauseStart;
    *whole = done - start - *pause;
    return true;
}

// The settle pause's own cost, run here: 100 polls and 1 ms sleeps. Beside
// the figure taken out of ours, it shows how close that estimate is.
double PauseHere() {
    const double start = Now();
    for (int pass = 0; pass < 100; ++pass) {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
        Sleep(1);
    }
    return Now() - start;
}

bool PeerInstall(const Programs& programs, double* whole) {
    const double start = Now();
    Process process;
    DWORD code = 1;
    if (!StartProgram(programs.peer, L"/S", process)) return false;
    if (!WaitForExit(process, kTimeout, &code)) {
        KillProgram(process);
        return false;
    }
    *whole = Now() - start;
    return code == 0;
}

// Dark pixels inside the control: its caption has been drawn.
bool CaptionShown(HWND control) {
    RECT r = WindowRect(control);
    const std::vector<DWORD> pixels =
        CaptureScreenArea(r.left, r.top, r.right - r.left, r.bottom - r.top);
    int dark = 0;
    for (DWORD p : pixels)
        if ((p & 0xff) < 0x50 && ((p >> 8) & 0xff) < 0x50 && ((p >> 16) & 0xff) < 0x50) ++dark;
    return dark >= 8;
}

// Our picture's centre (its top 360 of 405 rows) shows the picture.
bool PictureShown(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    POINT centre = {client.right / 2, client.bottom * 180 / 405};
    ClientToScreen(window, &centre);
    const COLORREF pixel = ScreenPixel(centre.x, centre.y);
    return pixel != GetSysColor(COLOR_BTNFACE) && pixel != RGB(0, 0, 0);
}

// Start to first paint, then the peak working set once it has sat idle.
bool FirstPaint(const std::wstring& exe, bool ours, double* painted, double* peakMb) {
    const double start = Now();
    Process process;
    if (!StartProgram(exe, L"", process)) return false;
    HWND window = nullptr;
    const double deadline = start + kTimeout;
    while (*painted < 0 && Now() < deadline) {
        if (!window) window = FindTopWindow(process.id, ours ? kInstallerTitle : kPeerTitle);
        HWND button = window && IsWindowVisible(window) ? ShownChild(window, 1) : nullptr;
        if (button && CaptionShown(button) && (!ours || PictureShown(window)))
            *painted = Now() - start;
        else
            Sleep(1);
    }
    if (*painted >= 0) {
        Sleep(1000);
        PROCESS_MEMORY_COUNTERS counters = {};
        counters.cb = sizeof(counters);
        if (GetProcessMemoryInfo(process.handle, &counters, sizeof(counters)))
            *peakMb = double(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
    }
    Close(process, window);
    return *painted >= 0 && *peakMb > 0;
}

// Process start to the stand-in emulator's first instruction.
bool EmulatorStart(const std::wstring& exe, const std::wstring& params, double* ms) {
    const std::wstring record = PrefixDataFolder() + L"emulator-started.txt";
    DeleteFileW(record.c_str());
    LARGE_INTEGER frequency, start;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    Process process;
    if (!StartProgram(exe, params, process)) return false;
    const bool started = WaitUntil([&] { return Exists(record); }, kTimeout);
    WaitForExit(process, kTimeout, nullptr);
    KillProgram(process);
    if (!started) return false;
    const long long entered = _atoi64(ReadBytes(record).c_str());
    *ms = 1000.0 * double(entered - start.QuadPart) / double(frequency.QuadPart);
    Sleep(100); // the emulator's own exit
    return *ms > 0;
}

void Row(const char* name, const Series& s) {
    char ours[32], peer[32];
    std::snprintf(ours, sizeof(ours), "%.1f (%.1f)", Median(s.ours), Minimum(s.ours));
    std::snprintf(peer, sizeof(peer), "%.1f (%.1f)", Median(s.peer), Minimum(s.peer));
    std::printf("%-34s %19s %19s %7.2f\n", name, ours, peer,
                Median(s.peer) > 0 ? Median(s.ours) / Median(s.peer) : 0.0);
}
} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 7) {
        std::fprintf(stderr,
                     "usage: peer_bench OURS.exe PEER.exe SAVER.scr MINIMAL.exe EMULATOR.exe KIT "
                     "[rounds]\n");
        return 2;
    }
    Programs programs = {argv[1], argv[2], argv[3], argv[4], argv[5], argv[6]};
    if (programs.kit.back() != L'\\') programs.kit += L'\\';
    const int rounds = argc > 7 ? std::max(1, _wtoi(argv[7])) : 15;
    timeBeginPeriod(1);
    Series install, paint, memory, launch;
    std::vector<double> pauses, pausesHere;
    // Round -1 warms the file cache and the Wine server and is not counted;
    // each round swaps which side goes first.
    for (int round = -1; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool ours = (turn + round) % 2 == 0;
            const wchar_t* who = ours ? L"ours" : L"peer";
            double whole = -1, pause = -1, painted = -1, peak = -1, started = -1;
            // The window first, while nothing is installed: ours then offers Install.
            ResetInstallState();
            if (!FirstPaint(ours ? programs.ours : programs.peer, ours, &painted, &peak)) {
                std::fwprintf(stderr, L"%ls: no painted window or no memory figure\n", who);
                return 1;
            }
            if (!(ours ? OursInstall(programs, &whole, &pause) : PeerInstall(programs, &whole)) ||
                !InstalledAsKit(programs, who)) {
                std::fwprintf(stderr, L"%ls: the install did not finish\n", who);
                return 1;
            }
            // The stand-in takes the installed emulator's place.
            const std::wstring emulator = PrefixDataFolder() + L"DOSBox.exe";
            if (!CopyFileW(programs.emulator.c_str(), emulator.c_str(), FALSE) ||
                !(ours ? EmulatorStart(programs.saver, L"/s", &started)
                       : EmulatorStart(programs.minimal, L"", &started))) {
                std::fwprintf(stderr, L"%ls: the emulator was not started\n", who);
                return 1;
            }
            if (round < 0) continue;
            (ours ? install.ours : install.peer).push_back(whole);
            (ours ? paint.ours : paint.peer).push_back(painted);
            (ours ? memory.ours : memory.peer).push_back(peak);
            (ours ? launch.ours : launch.peer).push_back(started);
            if (ours) pauses.push_back(pause);
            if (ours) pausesHere.push_back(PauseHere());
        }
    }
    ResetInstallState();

    std::printf("%d rounds, alternating; medians (minimum)\n", rounds);
    std::printf("%-34s %19s %19s %7s\n", "", "Brimwater", "peer", "ratio");
    Row("whole-process install, ms", install);
    Row("start to first paint, ms", paint);
    Row("idle peak working set, MB", memory);
    Row("/s start to emulator started, ms", launch);
    std::printf("peer: an NSIS installer (zlib, /S) for the first three rows, a minimal C launcher "
                "for /s\nsettle pause taken out of ours: median %.1f ms (the same pause run here: "
                "%.1f ms)\n",
                Median(pauses), Median(pausesHere));
    return 0;
}
