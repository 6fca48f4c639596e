// Numbered zip archives, read entry by entry from a file. (Named apart from
// libarchive's own archive.h, which it would otherwise hide.)
//
// An archive is named by a small number the caller chooses; an operation on
// a number that names no open archive does nothing and reports failure.
#pragma once

#include <cstdint>
#include <string>

// Opens the open file numbered `file` (files.h) as a zip archive, the only
// format accepted, and reads it through that file's handle from its start,
// in 10,240-byte blocks: it is never opened again by name. The file must
// stay open until CloseArchive. False when it is no zip archive; the number
// is free then.
bool OpenArchive(int number, int file);
// True when the archive is open and no entry header has been read yet.
bool ExamineArchive(int number);
// Reads the next entry's header, which becomes the current entry. False at the
// end of the archive and on any error or warning; ArchiveEnded tells which.
bool NextArchiveEntry(int number);
// True once NextArchiveEntry has met the archive's regular end.
bool ArchiveEnded(int number);
// The current entry's path name as stored (from its UTF-8 form when the
// archive has one, else from the ANSI code page); separators are left as
// stored. Empty when there is no current entry.
std::wstring ArchiveEntryName(int number);
// Writes the current entry's data as the new file name in the folder held as
// `folder` (folders.h), through one fixed buffer; what stands there first is
// replaced only as CreateFileInFolder allows. Creates no folders. The bytes
// written; -2 for a folder entry, which writes nothing; -1 when nothing could
// be written (no such hold among them) or the entry could not be read in
// full, in which case the partly written file is deleted again. Only plain
// files are written; security, when given, is what the file is made with.
int64_t ExtractArchiveEntry(int number, int folder, const std::wstring& name,
                            void* security = nullptr);
// Releases the reader and frees the number.
void CloseArchive(int number);
