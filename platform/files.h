// Numbered files and path-level file operations.
//
// A file is named by a small number the caller chooses; an operation on a
// number that names no open file does nothing and reports failure (or -1).
// Opening a number that is already open closes the old file first. Results
// are true on success; GetLastError is left to the caller.
#pragma once

#include <cstdint>
#include <string>

// Size in bytes of the file at path; -1 when nothing exists there, -2 for a
// folder.
int64_t FileSizeAt(const std::wstring& path);

// Deletes the file at path, attributes left as they are, through a handle
// on what stands there itself, and only when that handle leads to path: a
// link of any kind is not followed, and one that would be is left alone.
bool DeleteFileAt(const std::wstring& path);

// Opens the file at path for reading and writing with no sharing, emptied.
// An existing file is used only when it is a plain file with one link whose
// final path is path (so no link of any kind is written through); hidden and
// system files are emptied in place, read-only ones refused. When nothing
// stands there, it is created as CreateNewFileAt does. False otherwise; the
// number is free then.
bool CreateFileAt(int number, const std::wstring& path);
// Creates a file that does not exist yet, for reading and writing with no
// sharing; false when anything already stands at the path, a dangling link
// included, or the new file is not where path says.
bool CreateNewFileAt(int number, const std::wstring& path);
// Creates the file name anew inside the folder held as `folder` (folders.h),
// for reading and writing with no sharing. False when anything already
// stands at that name, a dangling link included (GetLastError then gives
// ERROR_ALREADY_EXISTS), or the new file is not inside the folder; the
// number is free then. With deleteOnClose the system deletes the file as
// its last handle closes, also when the process is killed.
bool CreateNewFileInHeldFolder(int number, int folder, const std::wstring& name,
                               bool deleteOnClose = false);
// Opens an existing file for reading only, or for reading and writing, with
// no sharing. Only a plain file with one link whose final path is path is
// opened, never one reached through a link of any kind, and nothing is ever
// created: a file that others may place or replace is not written through.
// Reading and writing asks for the contents only (read and write data,
// read attributes, synchronise): nothing that could change the file's
// attributes, its descriptor or its name, so a file whose grant allows
// only its contents opens too.
bool OpenFileForReading(int number, const std::wstring& path);
bool OpenFileForReadingAndWriting(int number, const std::wstring& path);
// Opens an existing file for reading; others may read it too, but nobody may
// write, delete or rename it until it is closed.
bool OpenFileForSharedReading(int number, const std::wstring& path);

// True when number denotes an open file.
bool IsFileOpen(int number);
// Deletes a file that CreateFileAt or CreateNewFileAt opened, through its
// handle, when it still is where it was created, and closes it; what is
// still buffered is dropped. False when it could not be deleted.
bool DeleteOpenFile(int number);
// The open file's handle with nothing buffered, for the platform's own
// readers; INVALID_HANDLE_VALUE for a number that names nothing.
void* OpenFileHandle(int number);
// Writes out anything still buffered and closes the file; false when the
// buffered bytes could not all be written.
bool CloseFile(int number);

// Writes the block at the current position with a single write, straight
// from where it lies. True only when every byte was written.
bool WriteFileData(int number, const void* start, uint32_t length);
// Reads up to length bytes at the current position with a single read,
// straight into start; *got says how many (0 at the end of the file). False
// when the read fails.
bool ReadFileData(int number, void* start, uint32_t length, uint32_t* got);
// Writes text as UTF-8 with no line end added (buffered).
bool WriteFileText(int number, const std::wstring& text);

// The next line, read as UTF-8 and without its line end. LF, CR and CR LF
// each end a line; the last line may have no end. Empty at the end of the
// file. Only the line's first keepBytes bytes are kept (memory stays bounded
// on a line of any length); the rest is read past.
std::wstring ReadFileLine(int number, size_t keepBytes = SIZE_MAX);
// Where the line last read began, in bytes from the start; -1 before any.
int64_t LineStartPosition(int number);
// True when nothing is left to read.
bool IsEndOfFile(int number);
// The position in bytes from the start of the file, counting what is still
// buffered; -1 for a number that names nothing.
int64_t FilePosition(int number);
// The next read or write happens at position; a pending write goes out first.
bool SetFilePosition(int number, int64_t position);

// True when the open file holds exactly the length bytes at start, read from
// its beginning; the position afterwards is unspecified.
bool FileContentEquals(int number, const void* start, uint32_t length);
