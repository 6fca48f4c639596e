// The program's command-line parameters, read one at a time, and the small
// text rules that interpret them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads the parameter at `position` of commandLine and moves `position` past
// it and the blanks after it. Only blanks (U+0020) separate; a run of blanks
// is one separator and tabs are ordinary characters. A parameter that begins
// with a quotation mark runs to the next quotation mark, blanks included; any
// other runs to the next blank outside quotation marks. Quotation marks are
// left out of the result. Empty once the line is used up.
std::wstring ReadParameterAt(const std::wstring& commandLine, size_t& position);

// The next parameter of this process's command line, counting from the first
// after the program's own path; empty once they are used up.
std::wstring NextCommandLineParameter();

// Every occurrence of `find` replaced, left to right (text unchanged for an
// empty `find`).
std::wstring ReplaceAll(const std::wstring& text, const std::wstring& find,
                        const std::wstring& replacement);
// Lowered by CharLowerW, by the system's rules for every letter, not only
// A to Z (so "\u00C4" gives "\u00E4").
std::wstring LowerCase(const std::wstring& text);

// A screen-saver switch as the mode choice compares it: every "-" made "/",
// then the first two characters, lowered. So -S and /s:123 both give "/s".
std::wstring NormaliseSwitch(const std::wstring& parameter);

// The number at the start of text: blanks and tabs skipped, an optional sign,
// then decimal digits ("$" first: hexadecimal, "%" first: binary) up to the
// first character that is not one. No digits give 0; the value keeps its low
// 32 bits.
int32_t NumberFromText(const std::wstring& text);
