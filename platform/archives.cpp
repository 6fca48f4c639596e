#include "archives.h"

#include "file_handles.h"
#include "files.h"
#include "folders.h"

#include <map>
#include <new>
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
// libarchive's reader over an open file's handle, so that the file it reads
// is the very one that was checked, never one opened again by name.
struct HandleSource {
    HANDLE file;
    char block[kReadBlockSize];
};

la_ssize_t ReadBlock(struct archive*, void* data, const void** start) {
    HandleSource* source = static_cast<HandleSource*>(data);
    DWORD got = 0;
    if (!ReadFile(source->file, source->block, DWORD(kReadBlockSize), &got, nullptr)) return -1;
    *start = source->block;
    return la_ssize_t(got);
}

la_int64_t SeekTo(struct archive*, void* data, la_int64_t offset, int whence) {
    HandleSource* source = static_cast<HandleSource*>(data);
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    const DWORD method = whence == SEEK_SET   ? FILE_BEGIN
                         : whence == SEEK_CUR ? FILE_CURRENT
                                              : FILE_END;
    if (!SetFilePointerEx(source->file, distance, &position, method)) return ARCHIVE_FATAL;
    return position.QuadPart;
}

la_int64_t SkipAhead(struct archive* reader, void* data, la_int64_t count) {
    const la_int64_t before = SeekTo(reader, data, 0, SEEK_CUR);
    if (before < 0 || SeekTo(reader, data, count, SEEK_CUR) < 0) return 0;
    return count;
}

int CloseSource(struct archive*, void* data) {
    delete static_cast<HandleSource*>(data);
    return ARCHIVE_OK;
}
} // namespace

bool OpenArchive(int number, int file) {
    CloseArchive(number);
    HANDLE handle = OpenFileHandle(file);
    LARGE_INTEGER start = {};
    if (handle == INVALID_HANDLE_VALUE || !SetFilePointerEx(handle, start, nullptr, FILE_BEGIN))
        return false;
    struct archive* reader = archive_read_new();
    if (!reader) return false;
    HandleSource* source = new (std::nothrow) HandleSource{handle, {}};
    // The zip format registers both zip readers: the seeking one, which reads
    // the central directory, and the streaming one for files without it.
    // Names without the UTF-8 flag are in the system's ANSI code page (the
    // zip reader would otherwise take the OEM one). Once the callback data
    // is set, archive_read_open closes it, also when it fails.
    const std::string charset = "CP" + std::to_string(GetACP());
    if (!source || archive_read_support_format_zip(reader) != ARCHIVE_OK ||
        archive_read_set_format_option(reader, "zip", "hdrcharset", charset.c_str()) !=
            ARCHIVE_OK ||
        archive_read_set_read_callback(reader, ReadBlock) != ARCHIVE_OK ||
        archive_read_set_seek_callback(reader, SeekTo) != ARCHIVE_OK ||
        archive_read_set_skip_callback(reader, SkipAhead) != ARCHIVE_OK ||
        archive_read_set_close_callback(reader, CloseSource) != ARCHIVE_OK ||
        archive_read_set_callback_data(reader, source) != ARCHIVE_OK) {
        delete source;
        archive_read_free(reader);
        return false;
    }
    if (archive_read_open1(reader) != ARCHIVE_OK) {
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

int64_t ExtractArchiveEntry(int number, int folder, const std::wstring& name, void* security) {
    NumberedArchive* a = Find(number);
    if (!a || !a->entry) return -1;
    const auto type = archive_entry_filetype(a->entry);
    if (type == AE_IFDIR) return -2;
    // A link entry would otherwise become a file holding its target's name.
    if (type != AE_IFREG) return -1;

    const HeldFolder* held = HeldFolderNumbered(folder);
    ScopedHandle file;
    if (!held || !CreateFileInFolder(file, *held, name, security)) return -1;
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
            (!WriteFile(file.Get(), piece, DWORD(size), &written, nullptr) || written != size)) {
            ok = false;
            break;
        }
        total += written;
    }
    // The file was made anew and checked; a part of an entry goes again.
    if (!ok) {
        DeleteByHandle(file.Get());
        return -1;
    }
    if (!CloseHandle(file.Release())) return -1;
    return total;
}

void CloseArchive(int number) {
    NumberedArchive* a = Find(number);
    if (!a) return;
    archive_read_free(a->reader);
    g_archives.erase(number);
}
