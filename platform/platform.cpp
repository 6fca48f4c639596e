#include "platform.h"

namespace {
// Nothing allocates from this heap: the C++ runtime's heap serves every
// allocation. It is made and released where the programs' start-up and
// teardown sequences have always had it, so that those sequences keep their
// steps and their order; a failure to make it changes nothing.
HANDLE g_heap = nullptr;
} // namespace

void InitPlatform() {
    if (!g_heap) g_heap = HeapCreate(0, 0, 0);
    ExamineDisplays();
    StartWindowServices();
}

void TeardownPlatform() {
    StopWindowServices();
    FreeAllPictures();
    ClearProgramEvents();
    if (g_heap) HeapDestroy(g_heap);
    g_heap = nullptr;
}
