// Numbered folder listings and folder operations.
#pragma once

#include <string>

// Starts listing folder + pattern as listing `number`. True when the folder
// exists, also when it holds no match; false when it does not exist.
bool ExamineFolder(int number, const std::wstring& folder, const std::wstring& pattern);
// Ends listing `number`.
void FinishFolder(int number);
