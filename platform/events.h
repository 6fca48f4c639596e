// The program-event queue and the two ways of taking from it.
#pragma once

#include <windows.h>

enum : int {
    ControlEvent = 13100, // a control reported an action; EventControl() names it
    CloseEvent = 13116,   // a window was asked to close (it is not destroyed)
};

// Oldest queued program event, else blocks for one window message, offers it
// to the active window's accelerators, dispatches it and returns its code.
int WaitForEvent();
// Like WaitForEvent, but returns 0 at once when nothing is pending.
int PollEvent();
// Dispatches every pending window message, as PollEvent would one by one;
// the program events they raise stay queued.
void HandlePendingMessages();
// The control number of the program event last returned.
int EventControl();
// Sleep; the first call raises the timer resolution to 1 ms for good.
void Delay(DWORD milliseconds);

// For the window services: queue a program event.
void QueueProgramEvent(int code, int control);
// Empties the queue (teardown).
void ClearProgramEvents();
