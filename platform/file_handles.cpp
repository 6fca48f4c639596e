#include "file_handles.h"

#include "system_functions.h"

#include <cstddef>
#include <cstring>

namespace {
const wchar_t kExtendedPrefix[] = L"\\\\?\\";
const wchar_t kExtendedUncPrefix[] = L"\\\\?\\UNC\\";

bool StartsWith(const std::wstring& text, const wchar_t* head) {
    return text.compare(0, wcslen(head), head) == 0;
}

std::wstring WithoutExtendedPrefix(const std::wstring& path) {
    // The longer prefix has to be tested first, since it begins with the shorter one. Its 8
    // characters give way to two backslashes: \\?\UNC\server\share becomes \\server\share.
    if (StartsWith(path, kExtendedUncPrefix)) return L"\\\\" + path.substr(8);
    if (StartsWith(path, kExtendedPrefix)) return path.substr(4);
    return path;
}

// Win32 takes the \\?\ form whole and unparsed; the full path has "." and
// ".." resolved already.
std::wstring Extended(const std::wstring& full) {
    if (StartsWith(full, kExtendedPrefix)) return full;
    // Tested after the extended prefix, which also begins with two backslashes and would otherwise
    // be taken for a network path.
    if (StartsWith(full, L"\\\\")) return kExtendedUncPrefix + full.substr(2);
    return kExtendedPrefix + full;
}

std::wstring FullPath(const std::wstring& path) {
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return std::wstring();
    std::wstring full(size, L'\0');
    size = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
    // The first call counts the terminating null, the second on success does not. A size that
    // still does not fit means the path grew between the calls, for instance through a new current
    // directory, and counts as failure.
    if (size == 0 || size >= full.size()) return std::wstring();
    full.resize(size);
    return full;
}

std::wstring LongPath(const std::wstring& full) {
    const std::wstring extended = Extended(full);
    DWORD size = GetLongPathNameW(extended.c_str(), nullptr, 0);
    if (size == 0) return full; // not there (yet): the full path is all there is
    std::wstring longer(size, L'\0');
    size = GetLongPathNameW(extended.c_str(), &longer[0], size);
    if (size == 0 || size >= longer.size()) return full;
    longer.resize(size);
    return WithoutExtendedPrefix(longer);
}

std::wstring WithoutTrailingBackslash(std::wstring path) {
    // Three characters are the length of a drive root: "C:\" keeps its backslash, because "C:"
    // alone means the current folder of that drive.
    while (path.size() > 3 && path.back() == L'\\')
        path.pop_back();
    return path;
}

// Returns false in every case, so that a caller can report a native status and fail in one
// statement.
bool FailWithStatus(NTSTATUS status) {
    const auto toError = Ntdll().RtlNtStatusToDosError;
    SetLastError(toError ? toError(status) : ERROR_GEN_FAILURE);
    return false;
}

} // namespace

std::wstring ComparablePath(const std::wstring& path) {
    const std::wstring full = FullPath(WithoutExtendedPrefix(path));
    return full.empty() ? full : WithoutTrailingBackslash(LongPath(full));
}

std::wstring ItselfAt(const std::wstring& path) {
    const size_t end = path.find_last_not_of(L"\\/");
    if (end == std::wstring::npos) return std::wstring();
    // For "C:\" the last other character is the colon at index 1, so three characters are kept and
    // the root stays a root; "C:\a\\" becomes "C:\a".
    return path.substr(0, path[end] == L':' ? end + 2 : end + 1);
}

std::wstring PathInside(const std::wstring& folder, const std::wstring& name) {
    // `folder` must not be empty, since back() needs a character. The first case serves a drive
    // root, which already ends in a backslash.
    return folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

bool OpenItself(ScopedHandle& out, const std::wstring& path, DWORD access, DWORD share,
                DWORD disposition) {
    const std::wstring full = FullPath(WithoutExtendedPrefix(path));
    if (full.empty()) return false;
    // Backup semantics are what lets CreateFileW open a folder; the reparse flag opens a link in
    // the last place of the path instead of its target.
    out.Reset(CreateFileW(Extended(full).c_str(), access, share, nullptr, disposition,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS |
                              FILE_FLAG_OPEN_REPARSE_POINT,
                          nullptr));
    return out.IsValid();
}

bool OpenInFolder(ScopedHandle& out, HANDLE folder, const std::wstring& name, DWORD access,
                  DWORD share, ULONG disposition, ULONG options, PSECURITY_DESCRIPTOR security) {
    const auto create = Ntdll().NtCreateFile;
    out.Reset();
    if (!create || name.empty() || name.size() > 32767) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    UNICODE_STRING counted;
    counted.Buffer = const_cast<wchar_t*>(name.data());
    counted.Length = counted.MaximumLength = USHORT(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &counted, OBJ_CASE_INSENSITIVE, folder, security);
    IO_STATUS_BLOCK io = {};
    HANDLE opened = nullptr;
    const NTSTATUS status = create(
        &opened, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
        disposition, options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (status < 0) return FailWithStatus(status);
    out.Reset(opened);
    return true;
}

namespace {
bool SamePath(const std::wstring& a, const std::wstring& b) {
    // An empty `a` stands for a failed lookup and must match nothing. The comparison ignores case
    // by ordinal rules, independent of the user's language.
    return !a.empty() && CompareStringOrdinal(a.data(), int(a.size()), b.data(), int(b.size()),
                                              TRUE) == CSTR_EQUAL;
}

// Wine's GetFinalPathNameByHandleW gives up beyond MAX_PATH. There the name
// on the volume (FileNameInfo) and the volume's serial number serve.
bool FinalPathOnVolumeIs(HANDLE handle, const std::wstring& path) {
    if (path.size() < 3 || path[1] != L':' || path[2] != L'\\') return false;
    // Static to keep 64 KB off the stack, so two threads must not be in here at once.
    static DWORD buffer[16384 + 2];
    auto* name = reinterpret_cast<FILE_NAME_INFO*>(buffer);
    BY_HANDLE_FILE_INFORMATION info;
    DWORD serial = 0;
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, buffer, sizeof(buffer)) ||
        !GetFileInformationByHandle(handle, &info) ||
        !GetVolumeInformationW(path.substr(0, 3).c_str(), nullptr, 0, &serial, nullptr, nullptr,
                               nullptr, 0) ||
        serial != info.dwVolumeSerialNumber)
        return false;
    // The name on the volume starts at the backslash after the drive, so "C:" is cut from the
    // path; the serial number has already vouched for the drive.
    return SamePath(std::wstring(name->FileName, name->FileNameLength / sizeof(wchar_t)),
                    path.substr(2));
}
} // namespace

std::wstring ObjectNameOf(HANDLE handle) {
    const auto query = Ntdll().NtQueryObject;
    // Aligned for the counted string at its start.
    static DWORD buffer[(sizeof(OBJECT_NAME_INFORMATION) + 65536) / sizeof(DWORD)];
    ULONG length = 0;
    if (!query || query(handle, ObjectNameInformation, buffer, sizeof(buffer), &length) < 0)
        return std::wstring();
    const auto* name = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer);
    return std::wstring(name->Name.Buffer, name->Name.Length / sizeof(wchar_t));
}

bool ObjectNameIs(HANDLE handle, const std::wstring& name) {
    if (SamePath(ObjectNameOf(handle), name)) return true;
    // The lookup may have succeeded with a different name, which sets no error, so one is set here
    // for the caller.
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return false;
}

std::wstring FinalPathOf(HANDLE handle) {
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = GetFinalPathNameByHandleW(handle, &final[0], DWORD(final.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (size == 0) return std::wstring();
        if (size < final.size()) {
            final.resize(size);
            break;
        }
        final.resize(size + 1);
    }
    return WithoutTrailingBackslash(WithoutExtendedPrefix(final));
}

bool FinalPathIs(HANDLE handle, const std::wstring& path) {
    const std::wstring final = FinalPathOf(handle);
    const bool same = final.empty() ? path.size() >= MAX_PATH && FinalPathOnVolumeIs(handle, path)
                                    : SamePath(path, final);
    if (!same) SetLastError(ERROR_CANT_ACCESS_FILE);
    return same;
}

bool AttributesOf(HANDLE handle, DWORD& attributes) {
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic))) return false;
    attributes = basic.FileAttributes;
    return true;
}

bool IsPlainFolder(HANDLE handle) {
    DWORD attributes = 0;
    return AttributesOf(handle, attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool IsLinkHandle(HANDLE handle) {
    DWORD attributes = 0;
    return AttributesOf(handle, attributes) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool IsPlainFile(HANDLE handle, DWORD* attributes) {
    DWORD found = 0;
    FILE_STANDARD_INFO standard;
    if (!AttributesOf(handle, found) ||
        !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof(standard)))
        return false;
    // Handed over before the verdict, so the caller gets the attributes also when the file turns
    // out not to be plain.
    if (attributes) *attributes = found;
    // A second hard link would be another name for the same data, so a change made through this
    // handle would show there too.
    return !(found & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
           standard.NumberOfLinks == 1;
}

bool SetSecurityByHandle(HANDLE handle, PSECURITY_DESCRIPTOR security) {
    const auto set = Ntdll().NtSetSecurityObject;
    if (!set) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return false;
    }
    const NTSTATUS status =
        set(handle, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, security);
    return status >= 0 || FailWithStatus(status);
}

bool FileNumberOf(HANDLE handle, int64_t& number) {
    const auto query = Ntdll().NtQueryInformationFile;
    IO_STATUS_BLOCK io = {};
    FILE_INTERNAL_INFORMATION internal = {};
    if (!query) return false;
    const NTSTATUS status =
        query(handle, &io, &internal, sizeof(internal), FileInternalInformation);
    if (status < 0) return FailWithStatus(status);
    number = internal.IndexNumber.QuadPart;
    return true;
}

bool MoveIntoFolder(HANDLE handle, HANDLE folder, const std::wstring& name) {
    const auto set = Ntdll().NtSetInformationFile;
    if (!set || name.empty() || name.size() > 32767) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::vector<char> buffer(offsetof(FILE_RENAME_INFO, FileName) + name.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = folder;
    rename->FileNameLength = DWORD(name.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, name.data(), rename->FileNameLength);
    IO_STATUS_BLOCK io = {};
    const NTSTATUS status = set(handle, &io, rename, ULONG(buffer.size()), FileRenameInformation);
    return status >= 0 || FailWithStatus(status);
}

bool DeleteByHandle(HANDLE handle) {
    // Needs a handle opened with DELETE access; the name goes once the handles to the file are
    // closed.
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof(disposition)) != FALSE;
}

bool MakeNormalByHandle(HANDLE handle) {
    // Times left at zero are not changed, so this touches the attributes alone, clearing read-only
    // among them.
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof(basic)) != FALSE;
}

bool ListHeldFolder(HANDLE folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    // Aligned for the records inside; 64 KB holds a few hundred names.
    static DWORD buffer[16384];
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(folder, kind, buffer, sizeof(buffer)))
            return GetLastError() == ERROR_NO_MORE_FILES;
        kind = FileIdBothDirectoryInfo;
        const char* at = reinterpret_cast<const char*>(buffer);
        for (;;) {
            const auto* record = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            const std::wstring name(record->FileName, record->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..")
                entries.push_back({name, record->FileAttributes, record->FileId.QuadPart});
            if (record->NextEntryOffset == 0) break;
            at += record->NextEntryOffset;
        }
    }
}
