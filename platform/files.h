// Numbered files and path-level file operations.
#pragma once

#include <cstdint>
#include <string>

// Size in bytes of the file at path; -1 when nothing exists there, -2 for a
// folder.
int64_t FileSizeAt(const std::wstring& path);
