// The link-safe deletion (DeleteFolderTree, which the install's emptying and
// the uninstall share) on chains of folders up to thousands of levels deep,
// as any user can leave in a data folder. Prints each round's time and the median. Not a test: its
// time was once 15 times what it is without any test noticing, each staying under its hang bound;
// run it with the delete_bench_run target.
#include "clock.h"
#include "stats.h"

#include "folder_tree.h"
#include "unix_side.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
const int kRounds = 5;
const int kLevels[] = {500, 1000, 2000};

std::wstring TempFolder() {
    wchar_t path[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, path);
    return path;
}

// A chain of `levels` folders named "a" below top, with a small file at
// every hundredth level, made from the Unix side a hundred levels a step:
// made from Windows, under Wine each level would cost as much as its depth.
// (The shell's cd stops at Linux's 4,096-byte paths: about 2,000 levels.)
bool MakeChain(const std::wstring& top, int levels) {
    const std::wstring hundred = [] {
        std::wstring path = L"a";
        for (int i = 1; i < 100; ++i)
            path += L"/a";
        return path;
    }();
    return CreateDirectoryW(top.c_str(), nullptr) &&
           RunUnixScript(L"ok=1; cd " + ShellWord(UnixPath(top)) + L" && for i in $(seq " +
                         std::to_wstring(levels / 100) + L"); do mkdir -p " + hundred + L" && cd " +
                         hundred + L" && echo x > f.txt || { ok=0; break; }; done; [ $ok = 1 ]");
}

// One round: the chain made afresh, then deleted whole; the deletion's time
// in seconds, or a negative one when the chain could not be made or stayed.
double TimeDeletion(const std::wstring& top, int levels) {
    if (!MakeChain(top, levels)) return -1;
    const double start = SecondsNow();
    const bool removed = DeleteFolderTree(top, L"*.*", true, false);
    const double seconds = SecondsNow() - start;
    return removed ? seconds : -1;
}

struct Round {
    std::wstring top;
    int levels;
    double seconds;
};

DWORD WINAPI RunRound(void* round) {
    auto* r = static_cast<Round*>(round);
    r->seconds = TimeDeletion(r->top, r->levels);
    return 0;
}
} // namespace

int wmain() {
    const std::wstring top = TempFolder() + L"bw-delete-bench";
    DeleteFolderTree(top, L"*.*", true, true);
    printf("DeleteFolderTree on a chain of folders, %d rounds each (a file every 100 levels)\n",
           kRounds);
    for (int levels : kLevels) {
        std::vector<double> times;
        printf("%5d levels:", levels);
        for (int round = 0; round < kRounds; ++round) {
            // The deletion walks with little stack; a thread of 256 KB shows it.
            Round r{top, levels, -1};
            HANDLE thread = CreateThread(nullptr, 256 * 1024, RunRound, &r,
                                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
            if (!thread) return 1;
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
            const double seconds = r.seconds;
            if (seconds < 0) {
                fprintf(stderr, "\nthe chain could not be made, or did not go whole\n");
                return 1;
            }
            times.push_back(seconds);
            printf(" %.2f", seconds);
            fflush(stdout);
        }
        printf(" s; median %.2f s, %.2f ms a level\n", Median(times),
               Median(times) * 1000 / levels);
    }
    return 0;
}
