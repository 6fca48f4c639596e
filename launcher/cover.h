// Run mode's covers: black windows over every monitor but the emulator's, for
// as long as the launcher waits for the emulator. The emulator goes full
// screen on one monitor only; a saver covers them all.
#pragma once

#include <windows.h>

// Watches the started emulator for its window. Once that shows, every other
// monitor gets a black, borderless, topmost cover that never takes the focus
// or the keyboard and hides the pointer; a click on one closes the
// emulator's window, as its close box would. The covers follow display
// changes. With one monitor it does nothing: no window, no hook.
void CoverOtherMonitors(HANDLE emulatorProcess);
// Takes the covers down and stops watching; run mode calls it the moment the
// emulator has ended.
void RemoveCovers();
