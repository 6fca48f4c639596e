// Work that start-up runs beside its own steps.
#pragma once

#include "scoped.h"

#include <windows.h>

// Runs routine(parameter) on a thread of its own; an empty handle when no
// thread could be started, and the caller then does the work itself.
ScopedHandle StartThread(LPTHREAD_START_ROUTINE routine, void* parameter);
// Waits for the thread to end and lets go of it; nothing to do for none.
void JoinThread(ScopedHandle& thread);
