/*
 * Starts threads as owned handles; a join waits without limit, then empties the handle.
 */
#include "threads.h"

ScopedHandle StartThread(LPTHREAD_START_ROUTINE routine, void* parameter) {
    return ScopedHandle(CreateThread(nullptr, 0, routine, parameter, 0, nullptr));
}

void JoinThread(ScopedHandle& thread) {
    if (thread) WaitForSingleObject(thread.Get(), INFINITE);
    thread.Reset();
}
