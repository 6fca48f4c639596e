/*
 * Runs the text routines behind the command line over tables of inputs and expected results. The
 * splitter takes a string and a position, which it moves past each parameter it returns, so a
 * helper can walk a whole line and collect the pieces. The process-wide reader keeps its own
 * place, and its results are compared with that walk over the same command line. Replacement,
 * switch normalisation and number parsing are plain functions from text to result, so their cases
 * can run in any order.
 */
#include "cmdline.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

namespace {
// Every parameter after the program path, read as the launcher reads them.
std::vector<std::wstring> ParametersAfterProgram(const std::wstring& commandLine) {
    size_t position = 0;
    // The result is dropped, but the call is needed: it moves position to the first real
    // parameter.
    ReadParameterAt(commandLine, position); // the program's own path
    std::vector<std::wstring> parameters;
    // The end is told by position, not by an empty result, because a pair of quotation marks is a
    // genuine empty parameter. For "saver.scr " the first read must also take the trailing blank,
    // or this loop would collect one parameter too many.
    while (position < commandLine.size()) {
        const size_t before = position;
        parameters.push_back(ReadParameterAt(commandLine, position));
        if (position == before) break; // a reader that stalls would loop for ever
    }
    EXPECT_EQ(ReadParameterAt(commandLine, position), L"") << "used up";
    return parameters;
}

using Parameters = std::vector<std::wstring>;

TEST(CommandLineParameters, SplitAtBlanksWithQuotationMarksRemoved) {
    const struct {
        const wchar_t* commandLine;
        Parameters expected;
    } cases[] = {
        {L"\"C:\\Windows\\system32\\Brimwater.scr\" /s", {L"/s"}},
        {L"\"C:\\Program Files\\Brimwater.scr\" /p 2042", {L"/p", L"2042"}},
        {L"C:\\WINDOWS\\BRIMWA~1.SCR /c:2042", {L"/c:2042"}},
        {L"saver.scr    /p     2042   ", {L"/p", L"2042"}},
        {L"   saver.scr /s", {L"/s"}},
        {L"saver.scr \"/s\"", {L"/s"}},
        {L"saver.scr \"a b\"  c", {L"a b", L"c"}},
        // Quotation marks inside a parameter keep blanks together and vanish.
        {L"saver.scr a\"b c\"d e", {L"ab cd", L"e"}},
        // A parameter that opens with a quotation mark ends at the next one.
        {L"saver.scr \"a\"b", {L"a", L"b"}},
        {L"saver.scr \"open to the end", {L"open to the end"}},
        {L"saver.scr \"\" /s", {L"", L"/s"}},
        {L"saver.scr /s\t2042 x", {L"/s\t2042", L"x"}}, // tabs do not separate
        {L"saver.scr", {}},
        {L"\"C:\\a b\\saver.scr\"", {}},
        {L"saver.scr ", {}},
        {L"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParametersAfterProgram(c.commandLine), c.expected) << "[" << c.commandLine << "]";
}

TEST(CommandLineParameters, ProcessReaderSkipsTheProgramAndThenRunsDry) {
    // The walk works on its own position, so it does not use up anything NextCommandLineParameter
    // has yet to return. That reader must still be unused in this process when the test starts.
    const Parameters expected = ParametersAfterProgram(GetCommandLineW());
    for (const std::wstring& parameter : expected)
        EXPECT_EQ(NextCommandLineParameter(), parameter);
    EXPECT_EQ(NextCommandLineParameter(), L"");
    EXPECT_EQ(NextCommandLineParameter(), L"");
}

TEST(TextRules, ReplaceAllWorksLeftToRight) {
    // Scanning goes on behind each match: in "aaa" the first "aa" becomes "b" and the single "a"
    // left over stays. Inserted text is not searched again, so "b" to "bb" ends at "abb". An empty
    // search text changes nothing.
    const struct {
        const wchar_t *text, *find, *replacement, *expected;
    } cases[] = {
        {L"--s", L"-", L"/", L"//s"}, {L"a-b-c-", L"-", L"/", L"a/b/c/"},
        {L"aaa", L"aa", L"b", L"ba"}, {L"/s", L"-", L"/", L"/s"},
        {L"", L"-", L"/", L""},       {L"x", L"", L"y", L"x"},
        {L"ab", L"b", L"bb", L"abb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceAll(c.text, c.find, c.replacement), c.expected) << c.text;
}

TEST(TextRules, SwitchNormalisation) {
    // Dashes become slashes, letters are lowered and two characters are kept: "--s" turns into
    // "//s" and is cut to "//".
    const struct {
        const wchar_t *parameter, *expected;
    } cases[] = {
        {L"/s", L"/s"},     {L"/S", L"/s"},           {L"-s", L"/s"},      {L"-S", L"/s"},
        {L"/s:123", L"/s"}, {L"/sx", L"/s"},          {L"/C:2042", L"/c"}, {L"-P", L"/p"},
        {L"s", L"s"},       {L"--s", L"//"},          {L"S-", L"s/"},      {L"-", L"/"},
        {L"", L""},         {L"/\x00C4", L"/\x00E4"}, // lowered by the system, not just ASCII
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormaliseSwitch(c.parameter), c.expected) << "[" << c.parameter << "]";
}

TEST(TextRules, NumberFromText) {
    // Digits are read up to the first that does not fit the base, so "%1012" gives binary 101,
    // which is 5. Values wrap at 32 bits: 99999999999 less 23 times 4294967296 leaves 1215752191.
    const struct {
        const wchar_t* text;
        int32_t expected;
    } cases[] = {
        {L"2042", 2042},
        {L" \t 2042", 2042},
        {L"+17", 17},
        {L"-17", -17},
        {L"12abc", 12},
        {L"0x1F", 0},
        {L"$7fA", 0x7FA},
        {L"-$10", -16},
        {L"%1011", 11},
        {L"%1012", 5},
        {L"$FFFFFFFF", -1},
        {L"4294967295", -1},
        {L"2147483648", INT32_MIN},
        {L"-2147483648", INT32_MIN},
        {L"4294967297", 1},
        {L"99999999999", 1215752191},
        {L"$100000000", 0},
        {L"", 0},
        {L"abc", 0},
        {L"-", 0},
        {L"$", 0},
        {L"$G1", 0},
        {L"%2", 0},
        {L"++5", 0},
        {L"- 5", 0},
        {L"\n5", 0}, // only blanks and tabs are skipped
        {L"5 6", 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberFromText(c.text), c.expected) << "[" << c.text << "]";
}
} // namespace
