// Deleting whole folder trees, never through a link.
#pragma once

#include <string>

struct HeldFolder;

// True when a folder, or a link to one, stands at folder (a trailing
// backslash is optional). A link is asked about itself, not its target.
bool FolderStandsAt(const std::wstring& folder);

// Deletes what folder lists and pattern matches (Win32 wildcards, "*.*"
// matching every name), then folder itself (a trailing backslash optional).
// - folder is opened once by path, itself and not a link's target, and is
//   held until it goes; everything below it is opened inside its parent's
//   hold by its name as listed, and listed from its own hold, so no path is
//   parsed again and nothing can be swapped for a link unseen.
// - What the listing says is final: a linked entry (a reparse point) is
//   removed as a link, never opened as a folder nor listed, and only when
//   its handle leads to where it stands (Wine opens a Unix link's target
//   despite the flag; such a link stays). folder itself is treated alike.
// - Files are deleted through a handle on the very file checked, and only
//   when its final path is where it stands: a file link is never followed.
//   clearAttributes first makes each one normal, so read-only files go too.
//   A file that cannot be deleted stays and the listing goes on.
// - With recursive, every matching subfolder is deleted the same way, depth
//   first; without it, subfolders and folder links stay.
// - Paths are never cut short: long ones are handled whole.
// True when folder itself was removed. False when it could not be held or
// listed (nothing is deleted then), when something stayed inside it, and for
// an empty path, which would otherwise name the current drive's root.
bool DeleteFolderTree(const std::wstring& folder, const std::wstring& pattern, bool recursive,
                      bool clearAttributes);

// Deletes the files directly in the plain folder at folder that pattern
// matches, as DeleteFolderTree does without recursive and clearAttributes;
// the folder itself stays. True when none of them is left there, also when
// no plain folder can be held at folder (nothing, a link or a file stands
// there: none of them holds files of ours); false when one stays (in use,
// read-only, a link Wine cannot remove) or the folder cannot be listed.
bool DeleteFilesIn(const std::wstring& folder, const std::wstring& pattern);

// Deletes everything below the held folder, at every depth, as
// DeleteFolderTree does with every name, recursive and clearAttributes; the
// folder itself stays, and stays held. True when it lists nothing afterwards.
bool EmptyHeldFolder(HeldFolder& folder);

// Called, when set, between the check of each file and its deletion, with
// the file's path: tests swap the checked file for a link there.
extern void (*FileCheckedHook)(const std::wstring& path);
// Called, when set, between the listing of each subfolder and its opening,
// with its path: tests swap the listed folder for a link there.
extern void (*SubfolderListedHook)(const std::wstring& path);
