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
// The saver's data folder on that drive root, with a trailing backslash
// (C:\ gives C:\Quillmar\). No check that it exists.
std::wstring DataFolderOn(const std::wstring& driveRoot);
// GetTempPathW in its long form (GetLongPathNameW, looked up at run time),
// ending in a backslash; empty when the conversion fails, as it does for a
// temporary folder that does not exist.
std::wstring TemporaryFolder();
