// The self-check against a damaged download, and the DLL search restriction.
#include "integrity.h"

#include <windows.h>
#include <wintrust.h>

#include "installer_names.h"
#include "scoped.h"
#include "sha256.h"
#include "system_functions.h"
#include "threads.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
struct DigestStamp {
    uint8_t marker[kDigestMarkerSize];
    uint8_t digest[kDigestSize];
};

// The stamper finds the digest by this marker, which must occur nowhere else
// in the file (tools/stamp_digest.py carries the same bytes). The digest
// stays zero until the build stamps it.
__attribute__((used, section(".rdata$brimwater_digest")))
const DigestStamp kStamp = {{0x3B, 0xFC, 0x8E, 0x46, 0xDA, 0xCB, 0x97, 0x12, 0x30, 0x9E, 0x6B, 0x57,
                             0xE5, 0xDE, 0x65, 0xB2},
                            {}};

// The result of the check running on its own thread (StartSelfCheck).
ScopedHandle g_selfCheckThread;
bool g_selfCheckPassed = false;

HANDLE OpenForReading(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool SizeOfOpenFile(HANDLE file, LARGE_INTEGER& size) { return GetFileSizeEx(file, &size) != 0; }

// Reads exactly `length` bytes at `offset`; false on a short read.
bool ReadAt(HANDLE file, uint64_t offset, void* into, DWORD length) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    return ReadFile(file, into, length, &got, &at) != 0 && got == length;
}

// What of the file the digest covers: every byte before coveredEnd except
// the CheckSum field and the security data-directory entry, the ones a
// signing tool rewrites.
struct DigestLayout {
    uint64_t checksumAt;
    uint64_t securityEntryAt;
    uint64_t coveredEnd;
};

// A certificate table fills the end of the file exactly: WIN_CERTIFICATE
// entries of the kind Authenticode writes, each starting at an 8-byte boundary.
// The table is read in blocks of kDigestChunkSize, a header only ever from
// the block in hand: the reads go with the table's size, however many
// entries it holds (millions of empty ones fit in a few megabytes).
bool CertificateTableFillsTheEnd(HANDLE file, uint64_t at, uint64_t size, uint64_t fileSize) {
    if (size == 0 || at % 8 != 0 || at + size != fileSize) return false;
    const DWORD headerSize = offsetof(WIN_CERTIFICATE, bCertificate);
    std::vector<uint8_t> block(kDigestChunkSize);
    uint64_t blockAt = 0, blockEnd = 0; // the bytes of the file block holds
    uint64_t entry = at;
    while (entry < fileSize) {
        if (fileSize - entry < headerSize) return false;
        if (entry + headerSize > blockEnd) {
            const DWORD length =
                static_cast<DWORD>(std::min<uint64_t>(block.size(), fileSize - entry));
            if (!ReadAt(file, entry, block.data(), length)) return false;
            blockAt = entry;
            blockEnd = entry + length;
        }
        WIN_CERTIFICATE header;
        std::memcpy(&header, block.data() + (entry - blockAt), headerSize);
        if (header.dwLength < headerSize || header.wRevision != WIN_CERT_REVISION_2_0 ||
            header.wCertificateType != WIN_CERT_TYPE_PKCS_SIGNED_DATA)
            return false;
        entry += (uint64_t(header.dwLength) + 7) & ~uint64_t(7);
    }
    return entry == fileSize;
}

bool ReadDigestLayout(HANDLE file, uint64_t fileSize, DigestLayout& layout) {
    IMAGE_DOS_HEADER dos;
    if (!ReadAt(file, 0, &dos, sizeof(dos)) || dos.e_magic != IMAGE_DOS_SIGNATURE) return false;
    const uint64_t ntAt = static_cast<uint32_t>(dos.e_lfanew);
    IMAGE_NT_HEADERS32 nt;
    if (!ReadAt(file, ntAt, &nt, sizeof(nt)) || nt.Signature != IMAGE_NT_SIGNATURE) return false;
    const IMAGE_OPTIONAL_HEADER32& optional = nt.OptionalHeader;
    const size_t throughSecurityEntry =
        offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) +
        (IMAGE_DIRECTORY_ENTRY_SECURITY + 1) * sizeof(IMAGE_DATA_DIRECTORY);
    if (optional.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC ||
        nt.FileHeader.SizeOfOptionalHeader < throughSecurityEntry ||
        optional.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_SECURITY)
        return false;
    layout.checksumAt = ntAt + offsetof(IMAGE_NT_HEADERS32, OptionalHeader.CheckSum);
    layout.securityEntryAt = ntAt + offsetof(IMAGE_NT_HEADERS32, OptionalHeader.DataDirectory) +
                             IMAGE_DIRECTORY_ENTRY_SECURITY * sizeof(IMAGE_DATA_DIRECTORY);
    // The security entry holds a file offset, not an address.
    const IMAGE_DATA_DIRECTORY& table = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY];
    if (table.VirtualAddress == 0 && table.Size == 0) {
        layout.coveredEnd = fileSize;
        return true;
    }
    layout.coveredEnd = table.VirtualAddress;
    return layout.coveredEnd >= layout.securityEntryAt + sizeof(IMAGE_DATA_DIRECTORY) &&
           CertificateTableFillsTheEnd(file, table.VirtualAddress, table.Size, fileSize);
}

// Adds the covered bytes of the piece [at, at + length) of the file.
void HashCoveredPart(Sha256& hash, const DigestLayout& layout, const uint8_t* piece, uint64_t at,
                     uint64_t length) {
    // In file order, and apart, as ReadDigestLayout makes sure.
    const struct {
        uint64_t from, to;
    } leftOut[] = {
        {layout.checksumAt, layout.checksumAt + sizeof(DWORD)},
        {layout.securityEntryAt, layout.securityEntryAt + sizeof(IMAGE_DATA_DIRECTORY)},
        {layout.coveredEnd, UINT64_MAX},
    };
    const uint64_t end = at + length;
    uint64_t from = at;
    for (const auto& gap : leftOut) {
        const uint64_t to = std::min(end, gap.from);
        if (from < to) AddToSha256(hash, piece + (from - at), static_cast<size_t>(to - from));
        from = std::max(from, gap.to);
        if (from >= end) break;
    }
}

// Start positions of the marker in window[0, length), each reported once.
template <typename Found> void FindMarkers(const uint8_t* window, size_t length, Found found) {
    const std::string marker = DigestMarker();
    for (size_t i = 0; i + kDigestMarkerSize <= length; ++i) {
        const void* next = std::memchr(window + i, marker[0], length - kDigestMarkerSize + 1 - i);
        if (!next) return;
        i = static_cast<const uint8_t*>(next) - window;
        if (std::memcmp(window + i, marker.data(), kDigestMarkerSize) == 0) found(i);
    }
}

DWORD WINAPI RunSelfCheck(void*) {
    g_selfCheckPassed = InstallerIsIntact();
    return 0;
}
} // namespace

std::string DigestMarker() {
    // Read through volatile so that the compiler cannot fold the bytes into
    // a second copy of the marker elsewhere in the file.
    const volatile uint8_t* marker = kStamp.marker;
    std::string bytes(kDigestMarkerSize, '\0');
    for (size_t i = 0; i < kDigestMarkerSize; ++i)
        bytes[i] = static_cast<char>(marker[i]);
    return bytes;
}

bool FileDigestMatches(const std::wstring& path) {
    ScopedHandle file(OpenForReading(path));
    LARGE_INTEGER size = {};
    if (!file || !SizeOfOpenFile(file.Get(), size)) return false;
    const uint64_t fileSize = static_cast<uint64_t>(size.QuadPart);
    DigestLayout layout;
    if (!ReadDigestLayout(file.Get(), fileSize, layout)) return false;
    Sha256 hash;
    StartSha256(hash);

    // Each chunk is read behind the last marker-size-less-one bytes of the
    // one before, so that a marker across the boundary is still found.
    const size_t carryMax = kDigestMarkerSize - 1;
    std::vector<uint8_t> window(carryMax + kDigestChunkSize);
    uint8_t carry[kDigestMarkerSize - 1];
    size_t carried = 0;
    int markers = 0;
    uint64_t digestAt = 0;
    uint8_t stamped[kDigestSize] = {};
    for (uint64_t at = 0; at < fileSize;) {
        const DWORD length =
            static_cast<DWORD>(std::min<uint64_t>(kDigestChunkSize, fileSize - at));
        uint8_t* chunk = window.data() + carried;
        if (!ReadAt(file.Get(), at, chunk, length)) return false;
        const size_t windowLength = carried + length;
        FindMarkers(window.data(), windowLength, [&](size_t i) {
            if (markers++ == 0) digestAt = at - carried + i + kDigestMarkerSize;
        });
        const size_t keep = std::min(carryMax, windowLength);
        std::memcpy(carry, window.data() + windowLength - keep, keep);

        // The stamped digest counts as zero; what it holds is kept aside.
        if (markers > 0)
            for (uint64_t p = std::max(at, digestAt);
                 p < std::min(at + length, digestAt + kDigestSize); ++p) {
                stamped[p - digestAt] = chunk[p - at];
                chunk[p - at] = 0;
            }
        HashCoveredPart(hash, layout, chunk, at, length);

        std::memcpy(window.data(), carry, keep);
        carried = keep;
        at += length;
    }
    static_assert(kSha256Size == kDigestSize, "the stamp holds a SHA-256 digest");
    uint8_t computed[kSha256Size];
    FinishSha256(hash, computed);
    return markers == 1 && digestAt + kDigestSize <= layout.coveredEnd &&
           std::memcmp(stamped, computed, kDigestSize) == 0;
}

std::wstring OwnExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return L"";
        if (length < path.size()) return path.substr(0, length);
        path.resize(path.size() * 2); // truncated: try a longer buffer
    }
}

bool InstallerIsIntact() {
    const std::wstring path = OwnExecutablePath();
    return !path.empty() && FileDigestMatches(path);
}

void StartSelfCheck() { g_selfCheckThread = StartThread(RunSelfCheck, nullptr); }

bool SelfCheckPassed() {
    if (!g_selfCheckThread) return InstallerIsIntact();
    JoinThread(g_selfCheckThread);
    return g_selfCheckPassed;
}

void ShowDamagedInstallerMessage() {
    MessageBoxW(nullptr, kDamagedText, kInstallerTitle, MB_OK | MB_ICONERROR);
}

bool RestrictDllSearchToSystemFolder() {
    // Looked up at run time: Windows 7 has it only with a later update.
    const auto setDefault = Kernel32().SetDefaultDllDirectories;
    return setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32) != 0;
}
