// Files and folders worked on by handle, for the elevated installer: below a
// folder opened once by path, everything is opened relative to its parent's
// handle, one component at a time, and is checked through the handle before
// anything is written to it or deleted. Results are true on success;
// GetLastError is left to the caller (NT results are turned into it).
#pragma once

#include "scoped.h"

#include <string>
#include <vector>
#include <windows.h>

// The path as a checked final path reads: full, long names, no \\?\ form,
// no trailing backslash but for a drive root. Empty when it cannot be had.
std::wstring ComparablePath(const std::wstring& path);

// What names the object at path itself, not a link's target: trailing
// separators dropped, but a drive root keeps its backslash ("C:" is a
// current folder). Empty for a path of separators only.
std::wstring ItselfAt(const std::wstring& path);

// The path of name inside folder (a ComparablePath).
std::wstring PathInside(const std::wstring& folder, const std::wstring& name);

// Opens what stands at path itself, a link not followed (CreateFileW with
// FILE_FLAG_OPEN_REPARSE_POINT, folders too).
bool OpenItself(ScopedHandle& out, const std::wstring& path, DWORD access, DWORD share,
                DWORD disposition);

// Opens name inside the folder held by `folder` (NtCreateFile with
// RootDirectory, the name counted as it is, FILE_OPEN_REPARSE_POINT and
// synchronous access added). disposition and options as NtCreateFile's;
// security, when given, is what an object made by the call is made with.
bool OpenInFolder(ScopedHandle& out, HANDLE folder, const std::wstring& name, DWORD access,
                  DWORD share, ULONG disposition, ULONG options,
                  PSECURITY_DESCRIPTOR security = nullptr);

// Where the handle leads, as GetFinalPathNameByHandleW tells, in the form
// of a ComparablePath; empty when it cannot tell (Wine, beyond MAX_PATH).
std::wstring FinalPathOf(HANDLE handle);
// The handle leads to path (a ComparablePath), whatever links were on the
// way; compared without regard to case.
bool FinalPathIs(HANDLE handle, const std::wstring& path);

// The object manager's name of what the handle leads to, as it stands now
// (a device path, not a drive letter, on Windows); empty when none is had.
// Cheaper than the final path, and what it names is the same: a handle
// whose name is another handle's name plus a component lies in that one.
std::wstring ObjectNameOf(HANDLE handle);
// The handle's object name is name, compared without regard to case.
bool ObjectNameIs(HANDLE handle, const std::wstring& name);

// The attributes alone: GetFileInformationByHandle asks for the volume's
// serial number too, which costs a round trip to the mount manager under Wine.
bool AttributesOf(HANDLE handle, DWORD& attributes);

// A folder that is no reparse point, asked of the handle.
bool IsPlainFolder(HANDLE handle);
// A reparse point (a junction, a symbolic link), asked of the handle.
bool IsLinkHandle(HANDLE handle);
// A file that is no reparse point and has one link only, asked of the handle.
bool IsPlainFile(HANDLE handle, DWORD* attributes);

// Gives the object behind the handle the owner and the access list of
// security (NtSetSecurityObject): that object only, nothing below it.
bool SetSecurityByHandle(HANDLE handle, PSECURITY_DESCRIPTOR security);

// Marks the object behind the handle for deletion (FileDispositionInfo); it
// goes when the last handle to it is closed.
bool DeleteByHandle(HANDLE handle);
// Gives the object normal attributes.
bool MakeNormalByHandle(HANDLE handle);

// The file system's number for the object behind the handle: what a
// listing gives as the entry's id (the file index), asked of the handle alone.
bool FileNumberOf(HANDLE handle, int64_t& number);

// Moves the object behind the handle (opened with DELETE) into the held
// folder under name, which nothing may stand at; both are handles, so no
// path is parsed.
bool MoveIntoFolder(HANDLE handle, HANDLE folder, const std::wstring& name);

struct FolderEntry {
    std::wstring name;
    DWORD attributes;
    int64_t number; // FileNumberOf what stood at the name when it was listed
};
// Everything the held folder lists but "." and "..", from the handle.
bool ListHeldFolder(HANDLE folder, std::vector<FolderEntry>& entries);
