#include "files.h"

#include "file_handles.h"
#include "folders.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <windows.h>

namespace {
const DWORD kBufferSize = 4096;

// One buffer serves reading and writing, never both at once. The handle's own
// position is kept in step with bufferStart:
//   idle:    nothing buffered; the handle stands at bufferStart.
//   reading: buffer[0, fill) came from bufferStart; the handle stands after
//            it; the caller's position is bufferStart + next.
//   writing: buffer[0, fill) goes to bufferStart; the handle stands there.
enum class Mode { Idle, Reading, Writing };

struct NumberedFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring checkedPath; // its final path, for files that may be deleted by handle
    Mode mode = Mode::Idle;
    int64_t bufferStart = 0;
    DWORD fill = 0;
    DWORD next = 0;
    int64_t lineStart = -1;
    char buffer[kBufferSize];
};

// A map's elements stay put when others come or go, so a pointer from Find holds until its own
// number is erased.
std::map<int, NumberedFile> g_files;

NumberedFile* Find(int number) {
    auto it = g_files.find(number);
    return it == g_files.end() ? nullptr : &it->second;
}

bool SeekTo(HANDLE handle, int64_t position) {
    LARGE_INTEGER to;
    to.QuadPart = position;
    return SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) != FALSE;
}

// Writes out a pending write or gives back unread buffered bytes, so that the
// handle stands at the caller's position. False when a write fell short.
bool MakeIdle(NumberedFile& f) {
    bool ok = true;
    // With 100 bytes read from position 0 and 10 consumed, the handle stands at 100; bufferStart
    // becomes 10 and the handle is sent back there. When all are consumed, it already stands
    // right.
    if (f.mode == Mode::Reading) {
        f.bufferStart += f.next;
        if (f.next != f.fill) ok = SeekTo(f.handle, f.bufferStart);
    } else if (f.mode == Mode::Writing && f.fill > 0) {
        DWORD written = 0;
        ok = WriteFile(f.handle, f.buffer, f.fill, &written, nullptr) && written == f.fill;
        f.bufferStart += written;
    }
    f.mode = Mode::Idle;
    f.fill = f.next = 0;
    return ok;
}

// Makes at least one unread byte available; false at the end of the file or
// when reading fails.
bool Refill(NumberedFile& f) {
    if (f.mode == Mode::Reading && f.next < f.fill) return true;
    // A used-up block ends where the handle already stands, so only the bookkeeping moves on,
    // without a seek.
    if (f.mode == Mode::Reading) {
        f.bufferStart += f.fill;
        f.fill = f.next = 0;
    } else {
        MakeIdle(f);
    }
    f.mode = Mode::Reading;
    DWORD got = 0;
    if (!ReadFile(f.handle, f.buffer, kBufferSize, &got, nullptr)) got = 0;
    f.fill = got;
    return got > 0;
}

// A failed open adds no entry, so the number stays free. Callers must close the number first: only
// a new entry is idle and at position 0, as a just opened handle is.
bool Adopt(int number, HANDLE handle, const std::wstring& checkedPath = std::wstring()) {
    if (handle == INVALID_HANDLE_VALUE) return false;
    NumberedFile& f = g_files[number];
    f.handle = handle;
    f.checkedPath = checkedPath;
    return true;
}

// Opens what stands at path itself with no sharing; a link is not followed.
bool OpenExistingItself(ScopedHandle& file, const std::wstring& path, DWORD access) {
    file.Reset(CreateFileW(path.c_str(), access, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return file.IsValid();
}

// The existing plain file of its own at path, opened only when its final
// path is path: so no link of any kind is read or written through.
bool OpenPlainFile(int number, const std::wstring& path, DWORD access) {
    CloseFile(number);
    const std::wstring comparable = ComparablePath(path);
    ScopedHandle file;
    if (!OpenExistingItself(file, path, access) || !IsPlainFile(file.Get(), nullptr) ||
        !FinalPathIs(file.Get(), comparable))
        return false;
    return Adopt(number, file.Release());
}

bool OpenWith(int number, const std::wstring& path, DWORD access, DWORD share, DWORD disposition) {
    // Comes before the open, because the old handle may hold this same path without sharing and
    // would make the open fail.
    CloseFile(number);
    return Adopt(number, CreateFileW(path.c_str(), access, share, nullptr, disposition,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
}
} // namespace

int64_t FileSizeAt(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -2;
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1 and low 5
    // give 4294967301.
    return (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool DeleteFileAt(const std::wstring& path) {
    const std::wstring comparable = ComparablePath(path);
    ScopedHandle file;
    // Without backup semantics a folder does not open; DeleteFileW deletes
    // no folder either.
    file.Reset(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return file && FinalPathIs(file.Get(), comparable) && DeleteByHandle(file.Get());
}

bool CreateFileAt(int number, const std::wstring& path) {
    CloseFile(number);
    const std::wstring comparable = ComparablePath(path);
    ScopedHandle file;
    if (OpenExistingItself(file, path, GENERIC_READ | GENERIC_WRITE | DELETE)) {
        // Emptied in place, so that a hidden or system file keeps its
        // attributes, as CREATE_ALWAYS's second attempt would leave them.
        if (!IsPlainFile(file.Get(), nullptr) || !FinalPathIs(file.Get(), comparable) ||
            !SetEndOfFile(file.Get()))
            return false;
        return Adopt(number, file.Release(), comparable);
    }
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return false;
    return CreateNewFileAt(number, path);
}

bool CreateNewFileAt(int number, const std::wstring& path) {
    CloseFile(number);
    const std::wstring comparable = ComparablePath(path);
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
    if (!file) return false;
    if (!FinalPathIs(file.Get(), comparable)) {
        DeleteByHandle(file.Get()); // made just now, so ours wherever it is
        return false;
    }
    return Adopt(number, file.Release(), comparable);
}

bool CreateNewFileInHeldFolder(int number, int folder, const std::wstring& name,
                               bool deleteOnClose) {
    CloseFile(number);
    const HeldFolder* held = HeldFolderNumbered(folder);
    ScopedHandle file;
    if (!held ||
        !OpenInFolder(file, held->handle.Get(), name, GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                      FILE_CREATE,
                      FILE_NON_DIRECTORY_FILE | (deleteOnClose ? FILE_DELETE_ON_CLOSE : 0)))
        return false;
    const std::wstring path = PathInside(held->path, name);
    if (!FinalPathIs(file.Get(), path)) {
        DeleteByHandle(file.Get()); // made just now, so ours wherever it is
        return false;
    }
    return Adopt(number, file.Release(), path);
}

bool OpenFileForReading(int number, const std::wstring& path) {
    return OpenPlainFile(number, path, GENERIC_READ);
}

bool OpenFileForReadingAndWriting(int number, const std::wstring& path) {
    // Writing data covers writing past the end too. CreateFileW adds the
    // last two to any request; named here, they are what the handle holds.
    return OpenPlainFile(number, path,
                         FILE_READ_DATA | FILE_WRITE_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE);
}

bool OpenFileForSharedReading(int number, const std::wstring& path) {
    return OpenWith(number, path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

bool IsFileOpen(int number) { return Find(number) != nullptr; }

// The number is freed and its buffered text dropped even when deletion is refused. Setting the
// mode to idle keeps CloseFile from writing the buffer out.
bool DeleteOpenFile(int number) {
    NumberedFile* f = Find(number);
    if (!f) return false;
    const bool deleted = !f->checkedPath.empty() && FinalPathIs(f->handle, f->checkedPath) &&
                         DeleteByHandle(f->handle);
    f->mode = Mode::Idle; // what is still buffered goes with the file
    CloseFile(number);
    return deleted;
}

// The table still owns the handle, so the caller must not close it. Reading through it moves it
// without bufferStart following; SetFilePosition brings the two together again. A failed flush
// also gives INVALID_HANDLE_VALUE.
void* OpenFileHandle(int number) {
    NumberedFile* f = Find(number);
    return f && MakeIdle(*f) ? f->handle : INVALID_HANDLE_VALUE;
}

bool CloseFile(int number) {
    NumberedFile* f = Find(number);
    if (!f) return false;
    const bool flushed = MakeIdle(*f);
    const bool closed = CloseHandle(f->handle) != FALSE;
    g_files.erase(number);
    return flushed && closed;
}

bool WriteFileData(int number, const void* start, uint32_t length) {
    NumberedFile* f = Find(number);
    if (!f) return false;
    // Puts earlier buffered text ahead of the block, or takes the handle back from read-ahead to
    // the caller's position.
    const bool flushed = MakeIdle(*f);
    DWORD written = 0;
    const bool ok = WriteFile(f->handle, start, length, &written, nullptr) && written == length;
    f->bufferStart += written;
    return flushed && ok;
}

bool ReadFileData(int number, void* start, uint32_t length, uint32_t* got) {
    NumberedFile* f = Find(number);
    DWORD read = 0;
    const bool ok = f && MakeIdle(*f) && ReadFile(f->handle, start, length, &read, nullptr);
    if (ok) f->bufferStart += read;
    *got = read;
    return ok;
}

bool WriteFileText(int number, const std::wstring& text) {
    NumberedFile* f = Find(number);
    if (!f) return false;
    if (text.empty()) return true;
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0) return false;
    std::string bytes(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &bytes[0], size, nullptr,
                        nullptr);
    if (f->mode != Mode::Writing && !MakeIdle(*f)) return false;
    f->mode = Mode::Writing;
    size_t done = 0;
    while (done < bytes.size()) {
        // A full buffer goes out only when more bytes arrive, so a write error may first show in a
        // later call, CloseFile included. With 4000 bytes held, 200 new ones go in as 96, a flush
        // of 4096, then 104.
        if (f->fill == kBufferSize) {
            if (!MakeIdle(*f)) return false;
            f->mode = Mode::Writing;
        }
        const size_t piece = std::min(bytes.size() - done, size_t(kBufferSize - f->fill));
        memcpy(f->buffer + f->fill, bytes.data() + done, piece);
        f->fill += DWORD(piece);
        done += piece;
    }
    return true;
}

std::wstring ReadFileLine(int number, size_t keepBytes) {
    NumberedFile* f = Find(number);
    if (!f) return L"";
    f->lineStart = FilePosition(number);
    std::string bytes;
    while (Refill(*f)) {
        const char c = f->buffer[f->next++];
        if (c == '\n') break;
        if (c == '\r') {
            if (Refill(*f) && f->buffer[f->next] == '\n') ++f->next;
            break;
        }
        // The rest of a long line is read past, never held.
        if (bytes.size() < keepBytes) bytes += c;
    }
    if (bytes.empty()) return L"";
    const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring line(size_t(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), &line[0], size);
    return line;
}

int64_t LineStartPosition(int number) {
    NumberedFile* f = Find(number);
    return f ? f->lineStart : -1;
}

bool IsEndOfFile(int number) {
    NumberedFile* f = Find(number);
    // Looks ahead by filling the buffer, which sends pending text out first but consumes nothing.
    // A failed read counts as the end too, as does an unknown number, so a loop reading until the
    // end stops.
    return !f || !Refill(*f);
}

int64_t FilePosition(int number) {
    NumberedFile* f = Find(number);
    if (!f) return -1;
    // When idle, fill is 0 and bufferStart alone counts. A block read from 4096 with 10 bytes
    // consumed gives 4106.
    return f->bufferStart + (f->mode == Mode::Reading ? f->next : f->fill);
}

bool SetFilePosition(int number, int64_t position) {
    NumberedFile* f = Find(number);
    if (!f || position < 0) return false;
    const bool flushed = MakeIdle(*f);
    if (!SeekTo(f->handle, position)) {
        // The handle did not move; keep the bookkeeping where it is.
        return false;
    }
    f->bufferStart = position;
    return flushed;
}

bool FileContentEquals(int number, const void* start, uint32_t length) {
    NumberedFile* f = Find(number);
    if (!f) return false;
    if (!MakeIdle(*f)) return false;
    LARGE_INTEGER size;
    // Comparing sizes first rules out a longer file that merely begins with the same bytes.
    if (!GetFileSizeEx(f->handle, &size) || size.QuadPart != int64_t(length)) return false;
    if (!SeekTo(f->handle, 0)) return false;
    f->bufferStart = 0;
    static char chunk[65536];
    const char* expected = static_cast<const char*>(start);
    uint32_t compared = 0;
    while (compared < length) {
        DWORD got = 0;
        const DWORD want = DWORD(std::min<uint32_t>(sizeof(chunk), length - compared));
        if (!ReadFile(f->handle, chunk, want, &got, nullptr) || got == 0) break;
        // Counted before the comparison, so that bufferStart matches the handle even when a
        // difference returns early.
        f->bufferStart += got;
        if (memcmp(chunk, expected + compared, got) != 0) return false;
        compared += got;
    }
    return compared == length;
}
