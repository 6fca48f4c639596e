#include "files.h"

#include <windows.h>

int64_t FileSizeAt(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -2;
    return (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}
