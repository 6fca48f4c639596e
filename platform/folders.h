// Numbered folder listings and folder operations.
#pragma once

#include <string>

// Starts listing folder + pattern as listing `number`. True when the folder
// exists, also when it holds no match; false when it does not exist.
bool ExamineFolder(int number, const std::wstring& folder, const std::wstring& pattern);
// Ends listing `number`.
void FinishFolder(int number);

// Creates the single folder at path, its trailing backslashes, forward
// slashes and blanks stripped first; the parent must exist. False when it
// cannot be created, also when it already exists.
bool CreateFolder(const std::wstring& path);

// True when something stands at path and is a reparse point (a junction, a
// directory or file link): the link itself is asked, not its target.
bool IsReparsePointAt(const std::wstring& path);
