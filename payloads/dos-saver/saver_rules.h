// What the DOS program decides before it shows anything: whether its command
// tail is the carried start-up line, and what the settings file says about
// sound. Plain C, shared by the program and its host-built test.
#ifndef BRIMWATER_SAVER_RULES_H
#define BRIMWATER_SAVER_RULES_H

#include <stddef.h>
#include <stdint.h>

// The settings file is refused above this size, unread: any user can write it.
#define SETTINGS_FILE_BOUND 65536u

// The tail as the emulator's shell passes it for the carried line
// "win runexit c:\windows\ploverix.exe /s": the blank after the command
// name kept, case kept, no CR. Only that tail runs the scene. A test may add
// " @N" (0 to 65535), the second of the scene's cycle to start at.
int TailRunsScene(const char* tail, size_t length, uint16_t* startSecond);

// The settings window's rule, fed in pieces: a line that is exactly
// "Sounds=1" or "Sounds=0" sets the sound; the last one counts. Lines end at
// CR, LF or CR LF. More than SETTINGS_FILE_BOUND bytes in all refuse the file.
typedef struct {
    uint32_t bytes;   // fed so far
    uint8_t column;   // of the current line, stopping at 9
    uint8_t matching; // the current line still matches so far
    char digit;       // the current line's eighth character
    int8_t sound;     // -1 no sound line yet, else 0 or 1
} SoundScan;

void SoundScanStart(SoundScan* scan);
// Returns 0 once the file is refused: stop feeding.
int SoundScanFeed(SoundScan* scan, const char* bytes, size_t length);
// 1 when the sound is on, after the last piece; a refused file is silent.
int SoundScanIsOn(SoundScan* scan);

#endif
