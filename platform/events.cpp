#include "events.h"

#include "system_functions.h"
#include "window.h"

#include <deque>

namespace {
struct ProgramEvent {
    int code;
    int control;
};
std::deque<ProgramEvent> g_queue;
int g_lastControl = -1;
bool g_timerRaised = false;

int TakeQueued() {
    ProgramEvent event = g_queue.front();
    g_queue.pop_front();
    g_lastControl = event.control;
    return event.code;
}

// A dispatched window message reports its own number, kept clear of the two
// program-event codes so the loops never mistake one for the other.
int CodeForMessage(UINT message) {
    if (message == ControlEvent || message == CloseEvent) return WM_NULL;
    return static_cast<int>(message);
}

int HandleMessage(MSG& msg) {
    if (!TranslatePlatformAccelerator(msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return CodeForMessage(msg.message);
}
} // namespace

void QueueProgramEvent(int code, int control) {
    g_queue.push_back({code, control});
    // GetMessageW handles a message sent from another thread (a WM_CLOSE or
    // BM_CLICK from another program) without returning, so the event would
    // wait for the next input; a posted no-op makes the wait return now.
    if (InSendMessage()) PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
}
void ClearProgramEvents() { g_queue.clear(); }

int WaitForEvent() {
    if (!g_queue.empty()) return TakeQueued();
    MSG msg;
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) return 0;
    if (got == 0) { // WM_QUIT: nothing of ours posts it; report it as a close
        QueueProgramEvent(CloseEvent, -1);
        return WM_QUIT;
    }
    return HandleMessage(msg);
}

int PollEvent() {
    if (!g_queue.empty()) return TakeQueued();
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return 0;
    if (msg.message == WM_QUIT) {
        QueueProgramEvent(CloseEvent, -1);
        return WM_QUIT;
    }
    return HandleMessage(msg);
}

void HandlePendingMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            QueueProgramEvent(CloseEvent, -1);
            return;
        }
        HandleMessage(msg);
    }
}

int EventControl() { return g_lastControl; }

void Delay(DWORD milliseconds) {
    if (!g_timerRaised) {
        if (auto begin = Winmm().timeBeginPeriod) begin(1);
        g_timerRaised = true;
    }
    Sleep(milliseconds);
}
