// What the DOS program decides before it shows anything: whether its command
// tail is the carried start-up line, and what the settings file says about
// sound (the settings window's own rule, from sound_line.h). Plain C, shared
// by the program and its host-built test.
#ifndef BRIMWATER_SAVER_RULES_H
#define BRIMWATER_SAVER_RULES_H

#include "sound_line.h"

#include <stddef.h>
#include <stdint.h>

// The tail as the emulator's shell passes it for the carried line
// "win runexit c:\windows\ploverix.exe /s": the blank after the command
// name kept, case kept, no CR. Only that tail runs the scene. A test may add
// " @N" (0 to 65535), the second of the scene's cycle to start at.
int TailRunsScene(const char* tail, size_t length, uint16_t* startSecond);

#endif
