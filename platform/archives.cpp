#include "archives.h"

#include <map>
#include <string>
#include <windows.h>

#include <archive.h>
#include <archive_entry.h>

namespace {
// libarchive reads the file in blocks of this size.
const size_t kReadBlockSize = 10240;

struct NumberedArchive {
    struct archive* reader = nullptr;
    struct archive_entry* entry = nullptr; // the current entry, owned by reader
    bool started = false;
    bool ended = false;
};

std::map<int, NumberedArchive> g_archives;

NumberedArchive* Find(int number) {
    auto it = g_archives.find(number);
    return it == g_archives.end() ? nullptr : &it->second;
}

std::wstring Widen(const char* text, UINT codePage) {
    const int size = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (size <= 1) return L"";
    std::wstring wide(size_t(size - 1), L'\0');
    MultiByteToWideChar(codePage, 0, text, -1, &wide[0], size);
    return wide;
}
// The destination, emptied and open for writing. A file already there is
// replaced only when it is a plain file of its own: CREATE_ALWAYS would write
// through a file link or a hard link planted there by anyone who may create
// files in the folder, and the installer runs elevated. Hidden and system
// files are refused as CREATE_ALWAYS with normal attributes refuses them.
HANDLE CreateDestination(const std::wstring& destination) {
    HANDLE file =
        CreateFileW(destination.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE || GetLastError() != ERROR_ALREADY_EXISTS) return file;
    BY_HANDLE_FILE_INFORMATION info;
    const DWORD refused = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_HIDDEN |
                          FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
    if (!GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & refused) ||
        info.nNumberOfLinks != 1 || !SetEndOfFile(file)) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}
} // namespace

bool OpenArchive(int number, const std::wstring& path) {
    CloseArchive(number);
    struct archive* reader = archive_read_new();
    if (!reader) return false;
    // The zip format registers both zip readers: the seeking one, which reads
    // the central directory, and the streaming one for files without it.
    // Names without the UTF-8 flag are in the system's ANSI code page (the
    // zip reader would otherwise take the OEM one).
    const std::string charset = "CP" + std::to_string(GetACP());
    if (archive_read_support_format_zip(reader) != ARCHIVE_OK ||
        archive_read_set_format_option(reader, "zip", "hdrcharset", charset.c_str()) !=
            ARCHIVE_OK ||
        archive_read_open_filename_w(reader, path.c_str(), kReadBlockSize) != ARCHIVE_OK) {
        archive_read_free(reader);
        return false;
    }
    g_archives[number].reader = reader;
    return true;
}

bool ExamineArchive(int number) {
    NumberedArchive* a = Find(number);
    return a && !a->started;
}

bool NextArchiveEntry(int number) {
    NumberedArchive* a = Find(number);
    if (!a) return false;
    a->started = true;
    a->entry = nullptr;
    struct archive_entry* entry = nullptr;
    const int result = archive_read_next_header(a->reader, &entry);
    if (result == ARCHIVE_OK) {
        a->entry = entry;
        return true;
    }
    a->ended = result == ARCHIVE_EOF;
    return false;
}

bool ArchiveEnded(int number) {
    NumberedArchive* a = Find(number);
    return a && a->ended;
}

std::wstring ArchiveEntryName(int number) {
    NumberedArchive* a = Find(number);
    if (!a || !a->entry) return L"";
    if (const wchar_t* wide = archive_entry_pathname_w(a->entry)) return wide;
    if (const char* utf8 = archive_entry_pathname_utf8(a->entry)) return Widen(utf8, CP_UTF8);
    if (const char* ansi = archive_entry_pathname(a->entry)) return Widen(ansi, CP_ACP);
    return L"";
}

int64_t ExtractArchiveEntry(int number, const std::wstring& destination) {
    NumberedArchive* a = Find(number);
    if (!a || !a->entry) return -1;
    const auto type = archive_entry_filetype(a->entry);
    if (type == AE_IFDIR) return -2;
    // A link entry would otherwise become a file holding its target's name.
    if (type != AE_IFREG) return -1;

    HANDLE file = CreateDestination(destination);
    if (file == INVALID_HANDLE_VALUE) return -1;
    // Each piece comes straight from the reader's own fixed buffer of
    // uncompressed data, so nothing is copied on the way.
    int64_t total = 0;
    bool ok = true;
    for (;;) {
        const void* piece = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int result = archive_read_data_block(a->reader, &piece, &size, &offset);
        if (result == ARCHIVE_EOF) break;
        // A damaged stream, a bad CRC, a file that ends early; zip entries
        // have no holes, so a piece that does not follow on is damage too.
        if (result != ARCHIVE_OK || offset != total) {
            ok = false;
            break;
        }
        DWORD written = 0;
        if (size > 0 &&
            (!WriteFile(file, piece, DWORD(size), &written, nullptr) || written != size)) {
            ok = false;
            break;
        }
        total += written;
    }
    if (!CloseHandle(file)) ok = false;
    if (!ok) {
        DeleteFileW(destination.c_str());
        return -1;
    }
    return total;
}

void CloseArchive(int number) {
    NumberedArchive* a = Find(number);
    if (!a) return;
    archive_read_free(a->reader);
    g_archives.erase(number);
}
