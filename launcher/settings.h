// Settings mode's work on the emulated saver's settings file, on its own so
// it can be driven with any path.
#pragma once

#include <string>

// What the sound lines of a settings file say; the last one decides.
enum class SoundSetting { NoSoundLine, Off, On };

// Reads the file's sound lines ("Sounds=1", "Sounds=0", exactly, each a whole
// line). False when the file cannot be opened; *setting is left alone then.
bool ReadSoundSetting(const std::wstring& path, SoundSetting* setting);

// Inverts every sound line of the file in place, wherever its line ends are;
// no other byte changes. A missing file is created empty. False when the
// file cannot be opened.
bool FlipSoundLines(const std::wstring& path);

// The settings file inside a data folder ending in a backslash.
std::wstring SaverIniPath(const std::wstring& dataFolder);
