// Numbered folder listings, numbered folder holds and folder operations.
#pragma once

#include "scoped.h"

#include <string>
#include <vector>

// Starts listing folder + pattern as listing `number`. True when the folder
// exists, also when it holds no match; false when it does not exist.
bool ExamineFolder(int number, const std::wstring& folder, const std::wstring& pattern);
// Ends listing `number`.
void FinishFolder(int number);

// A folder held open, and the path it was shown to have. While held it
// cannot be renamed, moved, deleted or replaced: others may open it and what
// it holds, but not for deleting. Everything below it is reached through
// the handle, never by path.
struct HeldFolder {
    ScopedHandle handle;
    std::wstring path;       // as ComparablePath gives it
    std::wstring objectName; // ObjectNameOf, once path was shown to be right
};

// Holds what stands at path itself (trailing separators dropped; a link is
// not followed). True when it is a folder, no reparse point, and its final
// path is path, so no link of any kind led there; forDeleting adds the
// right to delete it.
bool HoldFolderAt(HeldFolder& held, const std::wstring& path, bool forDeleting);
// The same for the folder name inside parent, created first when create is
// set and nothing stands there.
bool HoldFolderIn(HeldFolder& held, const HeldFolder& parent, const std::wstring& name, bool create,
                  bool forDeleting);

// HoldFolderAt as hold `number`; the number is free when it fails.
bool HoldFolder(int number, const std::wstring& path);
// Holds the folder that path leads to, links followed, as hold `number`: for
// a folder a user's own settings name (the temporary folder), where a link is
// that user's choice. The final path it was found at is the hold's path;
// from then on it is reached through the hold alone, so what stands at path
// later changes nothing. False when path leads to no folder; the number is
// free then.
bool HoldResolvedFolder(int number, const std::wstring& path);
// Creates, when missing, and holds the folder name inside hold `parent` as
// hold `number`; false, the number free, as HoldFolderIn.
bool HoldSubfolder(int number, int parent, const std::wstring& name);
// Holds the folder at path (a folder path below a drive root or another
// folder) or name inside hold `parent` as hold `number`, like HoldFolder and
// HoldSubfolder, made first when nothing stands there. It is made with
// `security` (a self-relative descriptor), inside its parent held for that
// moment, so no one can open it in between; and `security` is set on it
// through the hold in any case, before anything else is done with it, so
// that a folder that was there already gets it too. The hold may change
// both. False, the number free, when any step fails.
bool HoldSecuredFolder(int number, const std::wstring& path, const std::vector<BYTE>& security);
bool HoldSecuredSubfolder(int number, int parent, const std::wstring& name,
                          const std::vector<BYTE>& security);
// The folder held as `number`, or null.
HeldFolder* HeldFolderNumbered(int number);
// Lets hold `number` go.
void ReleaseFolder(int number);

// Creates the file name anew inside the held folder, for writing, others
// allowed to read. What stands there first is deleted through a handle when
// it is a plain file of its own, not hidden, system or read-only, whose
// final path is the one intended; anything else there, a link of any kind
// included, makes this fail. The new file is created with FILE_CREATE, which
// refuses a name that has reappeared in between, dangling links too;
// security, when given, is what the file is made with.
bool CreateFileInFolder(ScopedHandle& file, const HeldFolder& folder, const std::wstring& name,
                        PSECURITY_DESCRIPTOR security = nullptr);
