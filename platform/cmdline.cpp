/*
 * Splits the process's command line into parameters one by one and turns their text into switches
 * and numbers. NextCommandLineParameter keeps a copy of the line and its position between calls
 * and hands both to ReadParameterAt, which leaves the position at the start of the following
 * parameter. The text helpers keep no state.
 */
#include "cmdline.h"

#include "shellpaths.h"

#include <windows.h>

namespace {
std::wstring g_commandLine;
size_t g_commandLinePosition = 0;
bool g_programPathSkipped = false;

void SkipBlanks(const std::wstring& text, size_t& position) {
    while (position < text.size() && text[position] == L' ')
        ++position;
}

// The value of one digit in the base, or -1 when it is not a digit of it.
int DigitValue(wchar_t c, int base) {
    int value = -1;
    if (c >= L'0' && c <= L'9')
        value = c - L'0';
    else if (c >= L'a' && c <= L'f')
        value = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F')
        value = c - L'A' + 10;
    // Letters get values from 10 up whatever the base, so this test turns "A" away in base 10 and
    // "2" in base 2; -1 passes through unchanged.
    return value < base ? value : -1;
}
} // namespace

std::wstring ReadParameterAt(const std::wstring& commandLine, size_t& position) {
    SkipBlanks(commandLine, position);
    std::wstring parameter;
    if (position < commandLine.size() && commandLine[position] == L'"') {
        ++position;
        while (position < commandLine.size() && commandLine[position] != L'"')
            parameter += commandLine[position++];
        if (position < commandLine.size()) ++position; // the closing quotation mark
    } else {
        // Quotation marks may open and close inside a parameter here: /d:"a b" x gives /d:a b and
        // leaves the position at x.
        bool quoted = false;
        while (position < commandLine.size() && (quoted || commandLine[position] != L' ')) {
            wchar_t c = commandLine[position++];
            if (c == L'"')
                quoted = !quoted;
            else
                parameter += c;
        }
    }
    SkipBlanks(commandLine, position);
    return parameter;
}

std::wstring NextCommandLineParameter() {
    if (!g_programPathSkipped) {
        g_commandLine = GetCommandLineW();
        g_commandLinePosition = 0;
        // The first parameter is the program's own path; reading it and dropping the result moves
        // the position past it.
        ReadParameterAt(g_commandLine, g_commandLinePosition);
        g_programPathSkipped = true;
    }
    return ReadParameterAt(g_commandLine, g_commandLinePosition);
}

std::wstring ReplaceAll(const std::wstring& text, const std::wstring& find,
                        const std::wstring& replacement) {
    if (find.empty()) return text;
    std::wstring result;
    size_t start = 0;
    // The search resumes after the match in the original text, so a replacement that contains
    // `find` is not replaced again.
    for (size_t found; (found = text.find(find, start)) != std::wstring::npos;
         start = found + find.size())
        result += text.substr(start, found - start) + replacement;
    return result + text.substr(start);
}

std::wstring LowerCase(const std::wstring& text) {
    std::wstring lowered = text;
    CharLowerW(&lowered[0]);
    return lowered;
}

std::wstring NormaliseSwitch(const std::wstring& parameter) {
    return LowerCase(LeftCharacters(ReplaceAll(parameter, L"-", L"/"), 2));
}

int32_t NumberFromText(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    bool negative = false;
    // The sign comes before the base mark: "-$10" gives -16, while "$-10" stops at the "-" and
    // gives 0.
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    int base = 10;
    if (i < text.size() && text[i] == L'$')
        base = 16, ++i;
    else if (i < text.size() && text[i] == L'%')
        base = 2, ++i;
    // Unsigned arithmetic wraps, which keeps exactly the low 32 bits.
    uint32_t value = 0;
    for (int digit; i < text.size() && (digit = DigitValue(text[i], base)) >= 0; ++i)
        value = value * uint32_t(base) + uint32_t(digit);
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}
