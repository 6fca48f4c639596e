// Settings mode's work on the emulated saver's settings file, on its own so
// it can be driven with any path.
#pragma once

#include <cstdint>
#include <string>

// The file as carried is a couple of hundred bytes. Users may write its
// folder, so a larger one (a sparse file of many gigabytes, say) is refused
// like one that cannot be opened, rather than read to its end.
const int64_t kSettingsFileLimit = 64 * 1024;

// What the sound lines of a settings file say; the last one decides.
enum class SoundSetting { NoSoundLine, Off, On };

// Both open only a plain file of its own at path, never one reached through
// a link, and never create it; false for anything else, and for a file over
// kSettingsFileLimit bytes, which is not read.

// Reads the file's sound lines ("Sounds=1", "Sounds=0", exactly, each a whole
// line). False when the file cannot be opened; *setting is left alone then.
bool ReadSoundSetting(const std::wstring& path, SoundSetting* setting);

// Inverts every sound line of the file in place, wherever its line ends are;
// no other byte changes. False when the file cannot be opened.
bool FlipSoundLines(const std::wstring& path);

// The settings file inside a data folder ending in a backslash.
std::wstring SaverIniPath(const std::wstring& dataFolder);
