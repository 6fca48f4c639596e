#include "platform.h"

namespace {
HANDLE g_heap = nullptr;
}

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
