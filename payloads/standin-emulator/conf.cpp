/*
 * Turns the emulator's command line into a configuration path, then answers from files whether
 * full screen and sound are wanted. The command line is split and checked first; the path it
 * yields leads to the configuration text, which is searched by section and key, and also to the
 * saver's settings file, located relative to the configuration's folder. The parsing routines work
 * on strings alone and keep no shared state, so they can be called in isolation. Failures come
 * back as false rather than as exceptions or messages.
 */
#include "conf.h"

#include <windows.h>

#include <cstring>

namespace {

// A carriage return is not a blank here, so SplitLines has to strip it before lines are trimmed.
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring Trim(const std::wstring& s) {
    size_t first = 0;
    size_t last = s.size();
    while (first < last && IsBlank(s[first]))
        ++first;
    while (last > first && IsBlank(s[last - 1]))
        --last;
    return s.substr(first, last - first);
}

// Configuration names are ASCII; lowering only A-Z keeps the comparison independent of locale.
std::wstring LowerAscii(std::wstring s) {
    for (wchar_t& c : s)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return s;
}

bool IsCommentOrEmpty(const std::wstring& trimmed) { return trimmed.empty() || trimmed[0] == L'#'; }

// A "[name]" line gives the lowered name; any other line gives false.
bool SectionHeader(const std::wstring& trimmed, std::wstring& name) {
    if (trimmed.empty() || trimmed[0] != L'[') return false;
    // Text after the bracket is ignored, so "[ SDL ] x" gives "sdl". Without a closing bracket
    // name is left untouched, and the caller stays in its current section.
    size_t close = trimmed.find(L']');
    if (close == std::wstring::npos) return false;
    name = LowerAscii(Trim(trimmed.substr(1, close - 1)));
    return true;
}

bool OpenForReading(const std::wstring& path, HANDLE& file) {
    file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file != INVALID_HANDLE_VALUE;
}

bool FileSize(HANDLE file, LARGE_INTEGER& size) { return GetFileSizeEx(file, &size) != 0; }

bool ReadBytes(HANDLE file, char* buffer, DWORD count, DWORD& done) {
    return ReadFile(file, buffer, count, &done, nullptr) != 0;
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
    HANDLE file;
    if (!OpenForReading(path, file)) return false;
    LARGE_INTEGER size;
    // A configuration is a few kilobytes; anything near a gigabyte is not one.
    bool ok = FileSize(file, size);
    // The limit also keeps the size within the DWORD and int casts made further on.
    if (ok && size.QuadPart >= (1 << 30)) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        ok = false;
    }
    if (ok) {
        bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
        DWORD done = 0;
        // An empty file succeeds without a read; getting fewer bytes than were measured counts as
        // failure.
        ok = bytes.empty() || (ReadBytes(file, &bytes[0], static_cast<DWORD>(bytes.size()), done) &&
                               done == bytes.size());
    }
    // Closing the handle may change the last error, so the reason is carried across it for the
    // caller.
    const DWORD reason = GetLastError();
    CloseHandle(file);
    SetLastError(reason);
    return ok;
}

std::wstring Widen(const std::string& bytes, UINT codePage) {
    // MultiByteToWideChar reports a length of zero as an error, so empty input never reaches it.
    if (bytes.empty()) return std::wstring();
    // The first call only measures. The byte count is passed explicitly, so no terminator is
    // counted into the text.
    int length =
        MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0],
                        length);
    return text;
}

} // namespace

// Quotation marks switch blank-splitting off and on and are dropped; a backslash has no special
// meaning. Runs of blanks add nothing, which matters because the launcher puts two before its
// first switch and one after the last parameter. An unclosed quotation mark extends the parameter
// to the end.
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine) {
    std::vector<std::wstring> parameters;
    std::wstring current;
    bool inParameter = false; // so that "" still gives an empty parameter
    bool quoted = false;
    for (wchar_t c : commandLine) {
        if (c == L'"') {
            quoted = !quoted;
            inParameter = true;
        } else if (IsBlank(c) && !quoted) {
            if (inParameter) parameters.push_back(current);
            current.clear();
            inParameter = false;
        } else {
            current += c;
            inParameter = true;
        }
    }
    if (inParameter) parameters.push_back(current);
    return parameters;
}

// The switches may come in any order but each at most once: a repeat fails its seen test and falls
// through to the refusal. Only -conf is required. configPath may already be set when a later
// argument causes false.
bool ParseEmulatorArguments(const std::vector<std::wstring>& arguments, std::wstring& configPath) {
    bool seenNoConsole = false;
    bool seenExit = false;
    bool seenConf = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& a = arguments[i];
        if (a == L"-noconsole" && !seenNoConsole) {
            seenNoConsole = true;
        } else if (a == L"-exit" && !seenExit) {
            seenExit = true;
        } else if (a == L"-conf" && !seenConf && i + 1 < arguments.size() &&
                   !arguments[i + 1].empty() && arguments[i + 1][0] != L'-') {
            seenConf = true;
            // Stepping i here keeps the loop from testing the path as a switch: with -conf at 2,
            // the path is 3 and the loop resumes at 4.
            configPath = arguments[++i];
        } else {
            return false;
        }
    }
    return seenConf;
}

bool ParseEmulatorCommandLine(const std::wstring& commandLine, std::wstring& configPath) {
    std::vector<std::wstring> parameters = SplitCommandLine(commandLine);
    if (parameters.empty()) return false;
    parameters.erase(parameters.begin()); // the program's own path
    return ParseEmulatorArguments(parameters, configPath);
}

// "a\r\n\r\nb\n" gives "a", "" and "b": empty lines are kept, but a final line feed does not add
// one.
std::vector<std::wstring> SplitLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        size_t stop = end;
        if (stop > start && text[stop - 1] == L'\r') --stop;
        lines.push_back(text.substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}

// The last matching line wins, and value is left alone when none matches. Keys before the first
// header belong to the section with the empty name.
bool FindConfigValue(const std::wstring& text, const std::wstring& section, const std::wstring& key,
                     std::wstring& value) {
    const std::wstring wantedSection = LowerAscii(section);
    const std::wstring wantedKey = LowerAscii(key);
    std::wstring current;
    bool found = false;
    for (const std::wstring& line : SplitLines(text)) {
        std::wstring trimmed = Trim(line);
        // SectionHeader also moves current to the new section, so this test has to run before
        // current is compared.
        if (IsCommentOrEmpty(trimmed) || SectionHeader(trimmed, current)) continue;
        // Only the first equals sign divides the line: "key = a=b" has the value "a=b".
        size_t equals = trimmed.find(L'=');
        if (current != wantedSection || equals == std::wstring::npos) continue;
        if (LowerAscii(Trim(trimmed.substr(0, equals))) == wantedKey) {
            value = Trim(trimmed.substr(equals + 1));
            found = true;
        }
    }
    return found;
}

bool ConfigFlag(const std::wstring& value) {
    std::wstring v = LowerAscii(Trim(value));
    return v == L"true" || v == L"yes" || v == L"on" || v == L"1";
}

bool WantsFullscreen(const std::wstring& text) {
    std::wstring value;
    return FindConfigValue(text, L"sdl", L"fullscreen", value) && ConfigFlag(value);
}

bool ReadConfigFile(const std::wstring& path, std::wstring& text) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    // A file shorter than three bytes simply compares unequal, so it needs no length test. Without
    // the UTF-8 mark the bytes are read in the system's ANSI code page.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text = Widen(bytes.substr(3), CP_UTF8);
    else
        text = Widen(bytes, CP_ACP);
    return true;
}

std::wstring SaverSettingsPath(const std::wstring& configPath) {
    // The separator stays with the folder: "D:\Quillmar\dosbox.conf" leads to
    // "D:\Quillmar\WINDOWS\PLOVERIX.INI", the file the launcher's settings mode edits. A bare file
    // name gives a path relative to the current folder.
    const size_t slash = configPath.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"" : configPath.substr(0, slash + 1);
    return folder + L"WINDOWS\\PLOVERIX.INI";
}

// A file that cannot be opened means no sound. As in the launcher's ReadSoundSetting, the last
// sound line decides.
bool WantsSound(const std::wstring& settingsPath) {
    HANDLE file;
    if (!OpenForReading(settingsPath, file)) return false;
    // Only the first nine bytes of a line matter: eight for a sound line and one more to see
    // that it is longer.
    char line[9];
    size_t length = 0;
    bool on = false;
    auto endLine = [&] {
        // The length must be exactly eight: "Sounds=10" fills all nine places and is passed over.
        if (length == 8 && std::memcmp(line, "Sounds=", 7) == 0 &&
            (line[7] == '1' || line[7] == '0'))
            on = line[7] == '1';
        length = 0;
    };
    char buffer[4096];
    DWORD done = 0;
    // The partial line and its length live outside this loop, so a line split between two reads is
    // still matched whole.
    while (ReadBytes(file, buffer, sizeof(buffer), done) && done > 0) {
        for (DWORD i = 0; i < done; ++i) {
            // CR LF ends a line twice; the second time the length is zero, which matches nothing.
            if (buffer[i] == '\n' || buffer[i] == '\r')
                endLine();
            else if (length < sizeof(line))
                line[length++] = buffer[i];
        }
    }
    // The last line may have no line end, so it is judged here.
    endLine();
    CloseHandle(file);
    return on;
}
