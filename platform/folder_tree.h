// Deleting whole folder trees, never through a link.
#pragma once

#include <string>

// True when a folder, or a link to one, stands at folder (a trailing
// backslash is optional). A link is asked about itself, not its target.
bool FolderStandsAt(const std::wstring& folder);

// Deletes what folder + pattern lists, then folder itself, which is used with
// a trailing backslash (one is added when missing).
// - Files go with DeleteFileW; clearAttributes first makes each one normal,
//   so read-only files go too. A file that cannot be deleted stays and the
//   listing goes on.
// - With recursive, every listed subfolder is deleted the same way, depth
//   first; without it, subfolders stay.
// - A folder that is a reparse point (a junction or directory link) is removed
//   as a link with RemoveDirectoryW and never listed, and this holds for
//   folder itself too: then only the link is removed.
// - Each folder, folder itself first, is opened before it is asked whether
//   it is a link, and stays open without delete sharing while it is listed
//   and emptied, so that it cannot be swapped for a link in between. The
//   hold ends just before the folder's own RemoveDirectoryW.
// - Paths are never cut short: long ones are used whole in the \\?\ form.
// True when folder itself was removed. False when it could not be opened or
// listed (nothing is deleted then), when something stayed inside it, and for
// an empty path, which would otherwise name the current drive's root.
bool DeleteFolderTree(const std::wstring& folder, const std::wstring& pattern, bool recursive,
                      bool clearAttributes);
