// The install action against a plain extraction of the same zip by the same
// libarchive (archive_read_extract into a fresh folder), side by side in one
// run, with a data kit at the carried scale (tools/make_bench_kit.py). Prints
// the times, their ratio and the action's peak working set above the idle
// installer's. Not a test: the install_bench_run target runs it in a prefix
// of its own, since it installs into the prefix's C:\Quillmar\.
//
// Targets: ratio at most 1.1; peak working set less than 24 MB above idle.
#include "clock.h"
#include "stats.h"

#include "installer.h"

#include "blocks.h"
#include "platform.h"

#include <archive.h>
#include <archive_entry.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {
const int kRounds = 9;

double Now() { return SecondsNow(); }

PROCESS_MEMORY_COUNTERS Memory() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters;
}

double Megabytes(size_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE listing = FindFirstFileW((folder + L"*").c_str(), &entry);
    if (listing != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(folder + name + L"\\");
            else
                DeleteFileW((folder + name).c_str());
        } while (FindNextFileW(listing, &entry));
        FindClose(listing);
    }
    RemoveDirectoryW(folder.c_str());
}

std::wstring TempFolder() {
    wchar_t path[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, path);
    return path;
}

// The action's time after its settle pause: a watcher notes when the pause's
// counter reaches its end, which the action itself does not report. It
// sleeps through most of the pause and only yields near its end: the cores
// stay with the installer, and the end is still noted on time.
double TimeInstallAction() {
    std::atomic<bool> running{true};
    double pauseEnded = 0.0; // read only after the join
    PumpCounter = 0;
    std::thread watcher([&] {
        while (running.load()) {
            const int32_t passes = *static_cast<volatile int32_t*>(&PumpCounter);
            if (passes == 100) {
                pauseEnded = Now();
                return;
            }
            Sleep(passes < 95 ? 1 : 0);
        }
    });
    RunInstallAction();
    const double end = Now();
    running.store(false);
    watcher.join();
    return end - pauseEnded;
}

// libarchive's own extraction of the zip at path into folder, which is made
// fresh; false on any error.
bool ReferenceExtract(const std::wstring& zip, const std::wstring& folder, double* seconds) {
    RemoveTree(folder);
    CreateDirectoryW(folder.c_str(), nullptr);
    const double start = Now();
    struct archive* reader = archive_read_new();
    bool ok = archive_read_support_format_zip(reader) == ARCHIVE_OK &&
              archive_read_open_filename_w(reader, zip.c_str(), 10240) == ARCHIVE_OK;
    struct archive_entry* entry = nullptr;
    while (ok) {
        const int result = archive_read_next_header(reader, &entry);
        if (result == ARCHIVE_EOF) break;
        if (result != ARCHIVE_OK) {
            ok = false;
            break;
        }
        archive_entry_copy_pathname_w(entry, (folder + archive_entry_pathname_w(entry)).c_str());
        ok = archive_read_extract(reader, entry, 0) == ARCHIVE_OK;
        if (!ok) fprintf(stderr, "reference: %s\n", archive_error_string(reader));
    }
    archive_read_free(reader);
    *seconds = Now() - start;
    return ok;
}
// What the action does with the archive before it unpacks anything, as it
// does it: a new file in the temporary folder, deleted when its handle
// closes, written whole and read back to compare. The reference starts from
// an archive that is already on disk, so this is the part of the action it
// has no counterpart for.
double TimeArchivePlacing(const std::wstring& folder) {
    const std::wstring path = folder + L"placing.zip";
    const double start = Now();
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    DWORD written = 0;
    bool same = WriteFile(file, DataArchiveStart(), DataArchiveLength(), &written, nullptr) &&
                written == DataArchiveLength() &&
                SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
    static char chunk[65536];
    const uint8_t* carried = DataArchiveStart();
    for (DWORD at = 0; same && at < written;) {
        DWORD got = 0;
        if (!ReadFile(file, chunk, sizeof(chunk), &got, nullptr) || got == 0)
            same = false;
        else
            same = memcmp(chunk, carried + at, got) == 0;
        at += got;
    }
    CloseHandle(file);
    const double seconds = Now() - start;
    return same ? seconds : -1;
}

bool Shown(int control) { return IsWindowVisible(ControlHandle(control)) != FALSE; }

// The window says the last action installed everything.
bool Installed() {
    if (Shown(InstalledText) && !Shown(InstallFailedText)) return true;
    fprintf(stderr, "the install action reported a failure\n");
    return false;
}
} // namespace

int wmain() {
    InitPlatform();
    RegisterPictureDecoder();
    SaverFileName = L"Brimwater.scr";
    IsInstalled = 0;
    DpiScale = HorizontalDisplayScale();
    const std::wstring work = TempFolder() + L"bw-install-bench\\";
    RemoveTree(work);
    CreateDirectoryW(work.c_str(), nullptr);
    SystemFolder = work;
    const std::wstring dataFolder = DataFolder();
    RemoveTree(dataFolder);

    if (!BuildWindow()) {
        fprintf(stderr, "the window cannot be opened (no display?)\n");
        return 1;
    }
    ShowOpenedWindow(MainWindow); // as start-up does once the self-check has passed
    const PROCESS_MEMORY_COUNTERS idle = Memory();
    printf("archive: %u bytes; saver: %u bytes\n", DataArchiveLength(), SaverImageLength());
    printf("idle installer: working set %.1f MB, peak so far %.1f MB\n",
           Megabytes(idle.WorkingSetSize), Megabytes(idle.PeakWorkingSetSize));

    // The first action, from idle, sets the peak; it is timed as well.
    std::vector<double> action, reference;
    action.push_back(TimeInstallAction());
    const PROCESS_MEMORY_COUNTERS afterAction = Memory();
    if (!Installed()) return 1;

    // The reference reads the very bytes the action carries, written only
    // now so that the idle figure above did not already hold them.
    const std::wstring zip = work + L"bench.zip";
    HANDLE file = CreateFileW(zip.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, DataArchiveStart(), DataArchiveLength(), &written, nullptr);
    CloseHandle(file);
    if (written != DataArchiveLength()) {
        fprintf(stderr, "cannot write %ls\n", zip.c_str());
        return 1;
    }
    for (int round = 0; round < kRounds; ++round) {
        double seconds = 0;
        if (!ReferenceExtract(zip, work + L"reference\\", &seconds)) {
            fprintf(stderr, "the reference extraction failed\n");
            return 1;
        }
        reference.push_back(seconds);
        if (round + 1 < kRounds) {
            RemoveTree(dataFolder);
            action.push_back(TimeInstallAction());
            if (!Installed()) return 1;
        }
    }
    std::vector<double> placing;
    for (int round = 0; round < kRounds; ++round) {
        const double seconds = TimeArchivePlacing(work);
        if (seconds < 0) {
            fprintf(stderr, "the archive could not be placed in %ls\n", work.c_str());
            return 1;
        }
        placing.push_back(seconds);
    }
    printf("install action without the settle pause:");
    for (double t : action)
        printf(" %.1f", t * 1000);
    printf(" ms\nreference extraction:                  ");
    for (double t : reference)
        printf(" %.1f", t * 1000);
    const double fastestAction = *std::min_element(action.begin(), action.end());
    const double fastestReference = *std::min_element(reference.begin(), reference.end());
    printf(" ms\nmedians: action %.1f ms, reference %.1f ms, ratio %.3f (target at most 1.1)\n",
           Median(action) * 1000, Median(reference) * 1000, Median(action) / Median(reference));
    printf("archive placing: median %.1f ms; the action less it %.1f ms, ratio %.3f\n",
           Median(placing) * 1000, (Median(action) - Median(placing)) * 1000,
           (Median(action) - Median(placing)) / Median(reference));
    printf("fastest: action %.1f ms, reference %.1f ms, ratio %.3f\n", fastestAction * 1000,
           fastestReference * 1000, fastestAction / fastestReference);
    // The carried blocks' pages count from the action's writes on: the idle
    // installer has touched only the picture.
    const double peakAbove =
        Megabytes(afterAction.PeakWorkingSetSize) - Megabytes(idle.WorkingSetSize);
    printf("peak working set during the action: %.1f MB, %.1f MB above idle (target below 24)\n",
           Megabytes(afterAction.PeakWorkingSetSize), peakAbove);

    RemoveTree(dataFolder);
    RemoveTree(work);
    ShutdownPictureService();
    TeardownPlatform();
    return 0;
}
