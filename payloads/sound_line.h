// The emulated saver's settings file as the settings window and WIN.COM both
// read it: a whole line that is exactly "Sounds=1" or "Sounds=0" sets the
// sound, and the last such line counts. Lines end at CR, LF or CR LF (which
// leaves an empty line between, matching nothing); the last line may have
// no end. Plain C, compiled into the launcher, into the DOS program and into
// the host's test of it, so that the two programs can never disagree.
#ifndef BRIMWATER_SOUND_LINE_H
#define BRIMWATER_SOUND_LINE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The file as carried is a couple of hundred bytes, and any user may write
// it: one of more bytes than this is refused, read no further than one byte
// past it (a sparse file of many gigabytes costs no more), and is silent.
#define SETTINGS_FILE_BOUND 65536u

// What a file's sound lines say.
enum { SOUND_REFUSED = -2, SOUND_NO_LINE = -1, SOUND_OFF = 0, SOUND_ON = 1 };

// Told of each sound line as it ends: the offset of its first byte and its
// value (SOUND_OFF or SOUND_ON).
typedef void (*SoundLineFound)(void* context, uint32_t lineStart, int sound);

typedef struct {
    SoundLineFound found; // told of every sound line when set; none by default
    void* context;        // passed to found
    uint32_t bytes;       // taken so far; past the bound the file is refused
    uint32_t lineStart;   // offset of the current line's first byte
    uint8_t column;       // of the current line, stopping at 9
    uint8_t matching;     // the current line still matches so far
    char digit;           // the current line's eighth character
    char last;            // the last byte taken
    int8_t sound;         // the last sound line's value, SOUND_NO_LINE before one
} SoundScan;

void SoundScanStart(SoundScan* scan);
// Takes the file's next bytes, split anywhere. Returns 0 once the file is
// refused: stop feeding.
int SoundScanFeed(SoundScan* scan, const char* bytes, size_t length);
// After the last piece: SOUND_ON, SOUND_OFF, SOUND_NO_LINE or SOUND_REFUSED.
int SoundScanEnd(SoundScan* scan);
// 1 when the sound is on, after the last piece; a refused file is silent.
int SoundScanIsOn(SoundScan* scan);
// 1 when what was taken is empty or ends in a line end, so that a line
// written after it starts a line of its own.
int SoundScanEndsLine(const SoundScan* scan);

// Fills at most count bytes at into from source's current position; returns
// how many, 0 at the end of the file, or a negative number on failure.
typedef int (*SettingsRead)(void* source, char* into, uint16_t count);
// Scans a whole file through read, at most size bytes at a time into
// buffer, never asking for more than one byte past the bound. Returns as
// SoundScanEnd; a read that fails refuses the file.
int SoundScanRead(SoundScan* scan, SettingsRead read, void* source, char* buffer, uint16_t size);

#ifdef __cplusplus
}
#endif

#endif
