// Command-line and configuration reading of the stand-in emulator. Plain functions on wide
// strings, so that the rules can be tested without a window.
#pragma once

#include <string>
#include <vector>

// Exit codes: shown and dismissed, command line refused, configuration file not readable.
const int StandinExitDone = 0;
const int StandinExitBadArguments = 2;
const int StandinExitNoConfig = 3;

// Splits a Windows command line into its parameters, the program path first. Blanks and tabs
// separate; quotation marks group blanks into a parameter and are removed. Backslashes are
// plain path characters.
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine);

// Checks the parameters that follow the program path. Only "-noconsole", "-exit" and
// "-conf <file>" are known, each at most once, and "-conf" must be there. Gives the file.
bool ParseEmulatorArguments(const std::vector<std::wstring>& arguments, std::wstring& configPath);

// Splits and checks a whole command line, as GetCommandLineW gives it.
bool ParseEmulatorCommandLine(const std::wstring& commandLine, std::wstring& configPath);

// Splits text at LF, dropping a CR before it, so CRLF and LF files read alike.
std::vector<std::wstring> SplitLines(const std::wstring& text);

// The value of a key in a section, blanks around it removed. Section and key names are compared
// without regard to case; a later line overrides an earlier one. False when the key is absent.
bool FindConfigValue(const std::wstring& text, const std::wstring& section, const std::wstring& key,
                     std::wstring& value);

// "true", "yes", "on" or "1" (any case) is true; anything else is false.
bool ConfigFlag(const std::wstring& value);

// [sdl] fullscreen; windowed when the key is absent.
bool WantsFullscreen(const std::wstring& text);

// Reads a configuration file as text in the ANSI code page, or as UTF-8 when it begins with a
// UTF-8 byte-order mark (which is dropped). False when the file cannot be opened or read, with
// the reason in GetLastError.
bool ReadConfigFile(const std::wstring& path, std::wstring& text);

// The emulated saver's settings file, WINDOWS\PLOVERIX.INI in the data folder that holds the
// configuration.
std::wstring SaverSettingsPath(const std::wstring& configPath);

// Whether the settings file turns the sound on, by the rule the saver's settings window
// follows: a whole line of exactly "Sounds=1" is on, exactly "Sounds=0" is off, the last such
// line counts, and LF, CR and CR LF all end lines. False when the file cannot be read or has no
// sound line. Reads in pieces, so a file of any size costs a few bytes of memory.
bool WantsSound(const std::wstring& settingsPath);
