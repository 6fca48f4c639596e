// Settings mode's work on the emulated saver's settings file, on its own so
// it can be driven with any path.
#pragma once

#include "sound_line.h"

#include <string>

// What the sound lines of a settings file say; the last one decides.
enum class SoundSetting { NoSoundLine, Off, On };

// Both read the file by the rule WIN.COM reads it with (sound_line.h), and
// open only a plain file of its own at path, never one reached through a
// link, and never create it. False for anything else, and for a file over
// SETTINGS_FILE_BOUND bytes, which is read no further than one byte past it.

// Reads the file's sound lines ("Sounds=1", "Sounds=0", exactly, each a whole
// line). False when the file cannot be read; *setting is left alone then.
bool ReadSoundSetting(const std::wstring& path, SoundSetting* setting);

// One click of the sound switch. Inverts every sound line of the file in
// place, wherever its line ends are, and changes no other byte. A file with
// no sound line gets one at its end saying soundIfNone, "Sounds=1" or
// "Sounds=0" and CR LF, after a CR LF when its last line has no end; unless
// that would take it past the bound. *now is then what the file says. False
// when the file cannot be read or written.
bool FlipSoundLines(const std::wstring& path, bool soundIfNone, SoundSetting* now);

// For tests: told of the settings file's handle each time it has been opened.
extern void (*SettingsFileOpenedHook)(void* handle);

// The settings file inside a data folder ending in a backslash.
std::wstring SaverIniPath(const std::wstring& dataFolder);
