// The sound-line rule's one table of cases: what a settings file says, and
// what one click of the settings window makes of it. The host's test of the
// rule (as WIN.COM uses it) and the settings window's test on real files
// under Wine both read it. Plain C.
#ifndef BRIMWATER_SOUND_LINE_CASES_H
#define BRIMWATER_SOUND_LINE_CASES_H

#include "sound_line.h"

typedef struct {
    const char* name;
    const char* content;
    int sound; // SOUND_ON, SOUND_OFF or SOUND_NO_LINE
    // After one click of a box that showed what the file says: every sound
    // line inverted in place, or, with none, "Sounds=1" appended as a line of
    // its own. A second click gives content back, or with the appended line
    // saying "Sounds=0".
    const char* clicked;
} SoundLineCase;

static const SoundLineCase SoundLineCases[] = {
    {"on, CR LF", "[ScreenSaver.Glimmerfolk]\r\nSounds=1\r\nPassword=\r\n", SOUND_ON,
     "[ScreenSaver.Glimmerfolk]\r\nSounds=0\r\nPassword=\r\n"},
    {"off, CR LF", "[ScreenSaver.Glimmerfolk]\r\nSounds=0\r\nPassword=\r\n", SOUND_OFF,
     "[ScreenSaver.Glimmerfolk]\r\nSounds=1\r\nPassword=\r\n"},
    {"on, LF", "Waves=1\nSounds=1\nNumDays=1\n", SOUND_ON, "Waves=1\nSounds=0\nNumDays=1\n"},
    {"off, CR", "Waves=1\rSounds=0\rNumDays=1\r", SOUND_OFF, "Waves=1\rSounds=1\rNumDays=1\r"},
    {"on, no line end at the end", "Waves=1\r\nSounds=1", SOUND_ON, "Waves=1\r\nSounds=0"},
    {"only the sound line", "Sounds=0", SOUND_OFF, "Sounds=1"},
    {"the last of two counts, on", "Sounds=0\r\nWaves=1\r\nSounds=1\r\n", SOUND_ON,
     "Sounds=1\r\nWaves=1\r\nSounds=0\r\n"},
    {"the last of two counts, off", "Sounds=1\nSounds=0\n", SOUND_OFF, "Sounds=0\nSounds=1\n"},
    {"CR alone ends a line", "Sounds=1\rSounds=0", SOUND_OFF, "Sounds=0\rSounds=1"},
    {"LF CR is two line ends", "Sounds=1\n\rSounds=1\n\r", SOUND_ON, "Sounds=0\n\rSounds=0\n\r"},
    {"empty lines around", "\r\n\r\nSounds=1\r\n\r\n", SOUND_ON, "\r\n\r\nSounds=0\r\n\r\n"},
    {"other lines after it change nothing", "Sounds=1\r\nSounds=10\r\nsounds=0\r\n", SOUND_ON,
     "Sounds=0\r\nSounds=10\r\nsounds=0\r\n"},
    {"multi-byte text before",
     "Name=Gr\xC3\xBC\xC3\x9F"
     "e \xE2\x80\x93 \xF0\x9F\x8C\x8A\nSounds=1\n",
     SOUND_ON,
     "Name=Gr\xC3\xBC\xC3\x9F"
     "e \xE2\x80\x93 \xF0\x9F\x8C\x8A\nSounds=0\n"},
    // Nothing to invert: the line goes at the end, the file's one section.
    {"empty", "", SOUND_NO_LINE, "Sounds=1\r\n"},
    {"no sound line", "[ScreenSaver.Glimmerfolk]\r\nWaves=1\r\n", SOUND_NO_LINE,
     "[ScreenSaver.Glimmerfolk]\r\nWaves=1\r\nSounds=1\r\n"},
    {"no sound line, no line end at the end", "[ScreenSaver.Glimmerfolk]\r\nWaves=1", SOUND_NO_LINE,
     "[ScreenSaver.Glimmerfolk]\r\nWaves=1\r\nSounds=1\r\n"},
    {"no sound line, LF at the end", "Waves=1\n", SOUND_NO_LINE, "Waves=1\nSounds=1\r\n"},
    {"no sound line, CR at the end", "Waves=1\r", SOUND_NO_LINE, "Waves=1\rSounds=1\r\n"},
    {"lower case", "sounds=1\r\n", SOUND_NO_LINE, "sounds=1\r\nSounds=1\r\n"},
    {"blanks round the sign", "Sounds = 1\r\nSounds =0\r\nSounds= 1\r\n", SOUND_NO_LINE,
     "Sounds = 1\r\nSounds =0\r\nSounds= 1\r\nSounds=1\r\n"},
    {"a blank after the digit", "Sounds=1 \r\n", SOUND_NO_LINE, "Sounds=1 \r\nSounds=1\r\n"},
    {"a blank before the key", " Sounds=0\r\n", SOUND_NO_LINE, " Sounds=0\r\nSounds=1\r\n"},
    {"another digit", "Sounds=2\r\n", SOUND_NO_LINE, "Sounds=2\r\nSounds=1\r\n"},
    {"two digits", "Sounds=11\r\n", SOUND_NO_LINE, "Sounds=11\r\nSounds=1\r\n"},
    {"no digit", "Sounds=\r\n", SOUND_NO_LINE, "Sounds=\r\nSounds=1\r\n"},
    {"more before the key", "XSounds=1\r\n", SOUND_NO_LINE, "XSounds=1\r\nSounds=1\r\n"},
    {"a byte-order mark before it", "\xEF\xBB\xBFSounds=1\r\n", SOUND_NO_LINE,
     "\xEF\xBB\xBFSounds=1\r\nSounds=1\r\n"},
    {"a near miss with no line end", "Sounds=1x", SOUND_NO_LINE, "Sounds=1x\r\nSounds=1\r\n"},
};

#endif
