// Folder lookups and the path pieces both programs derive the same way.
#pragma once

#include <string>

// The user's profile folder with a trailing backslash, or empty when the
// shell cannot tell it.
std::wstring UserProfileFolder();
std::wstring LeftCharacters(const std::wstring& text, size_t count);
// The first three characters of a fresh profile lookup (C:\ for a profile on
// drive C), or fewer when the lookup gives fewer.
std::wstring ProfileDriveRoot();
// A drive root such as C:\ : a letter, a colon and a backslash. Anything
// else (nothing after a failed lookup, the \\s of a profile on a share) names
// no drive, and a path built on it would be relative to the current folder.
bool IsDriveRoot(const std::wstring& text);
// The saver's data folder on that drive root, with a trailing backslash
// (C:\ gives C:\Quillmar\); empty when driveRoot is no drive root. No check
// that it exists.
std::wstring DataFolderOn(const std::wstring& driveRoot);
// GetTempPathW in its long form (GetLongPathNameW, looked up at run time),
// ending in a backslash; empty when the conversion fails, as it does for a
// temporary folder that does not exist.
std::wstring TemporaryFolder();
