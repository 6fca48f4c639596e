// Numbered folder listings, numbered folder holds and folder operations.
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

// Opens the folder at path (trailing separators dropped) as hold `number`
// and keeps it open until ReleaseFolder. While held it cannot be renamed,
// moved, deleted or replaced: others may open it and what it holds, but not
// for deleting. What stands at path is opened itself, a link is not followed.
// True when a folder that is no reparse point (no junction or directory
// link) is held; false, the number free, when nothing can be opened there,
// or it is a link or a file.
bool HoldFolder(int number, const std::wstring& path);
// Lets hold `number` go.
void ReleaseFolder(int number);
