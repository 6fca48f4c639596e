// The self-check against a damaged download, and the DLL search restriction.
#include "integrity.h"

#include <windows.h>
#include <bcrypt.h>

#include "system_library.h"

#include <cstdint>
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

const wchar_t kTitle[] = L"Brimwater v1.0.0 Installer & Uninstaller";
const wchar_t kDamagedText[] = L"This installer is damaged. Please download it again.";

// BCrypt comes from the system folder by full path (system_library.h): the
// installer imports nothing that could be planted beside it.
struct BcryptFunctions {
    decltype(&BCryptOpenAlgorithmProvider) openProvider;
    decltype(&BCryptGetProperty) getProperty;
    decltype(&BCryptCreateHash) createHash;
    decltype(&BCryptHashData) hashData;
    decltype(&BCryptFinishHash) finishHash;
    decltype(&BCryptDestroyHash) destroyHash;
    decltype(&BCryptCloseAlgorithmProvider) closeProvider;
};

bool LoadBcrypt(BcryptFunctions& f) {
    const wchar_t dll[] = L"bcrypt.dll";
    f.openProvider = SystemFunctionAs<decltype(f.openProvider)>(dll, "BCryptOpenAlgorithmProvider");
    f.getProperty = SystemFunctionAs<decltype(f.getProperty)>(dll, "BCryptGetProperty");
    f.createHash = SystemFunctionAs<decltype(f.createHash)>(dll, "BCryptCreateHash");
    f.hashData = SystemFunctionAs<decltype(f.hashData)>(dll, "BCryptHashData");
    f.finishHash = SystemFunctionAs<decltype(f.finishHash)>(dll, "BCryptFinishHash");
    f.destroyHash = SystemFunctionAs<decltype(f.destroyHash)>(dll, "BCryptDestroyHash");
    f.closeProvider =
        SystemFunctionAs<decltype(f.closeProvider)>(dll, "BCryptCloseAlgorithmProvider");
    return f.openProvider && f.getProperty && f.createHash && f.hashData && f.finishHash &&
           f.destroyHash && f.closeProvider;
}

bool OpenSha256(const BcryptFunctions& f, BCRYPT_ALG_HANDLE& algorithm) {
    return f.openProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0;
}

bool HashObjectLength(const BcryptFunctions& f, BCRYPT_ALG_HANDLE algorithm, DWORD& length) {
    ULONG written = 0;
    return f.getProperty(algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&length),
                         sizeof(length), &written, 0) >= 0;
}

// Windows 7 wants the caller to supply the hash object's memory.
bool CreateHash(const BcryptFunctions& f, BCRYPT_ALG_HANDLE algorithm, std::vector<UCHAR>& object,
                BCRYPT_HASH_HANDLE& hash) {
    return f.createHash(algorithm, &hash, object.data(), static_cast<ULONG>(object.size()), nullptr,
                        0, 0) >= 0;
}

bool HashData(const BcryptFunctions& f, BCRYPT_HASH_HANDLE hash, const std::string& data) {
    auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(data.data()));
    return f.hashData(hash, bytes, static_cast<ULONG>(data.size()), 0) >= 0;
}

bool FinishHash(const BcryptFunctions& f, BCRYPT_HASH_HANDLE hash, uint8_t (&digest)[kDigestSize]) {
    return f.finishHash(hash, digest, kDigestSize, 0) >= 0;
}

bool Sha256(const std::string& data, uint8_t (&digest)[kDigestSize]) {
    BcryptFunctions f;
    if (!LoadBcrypt(f)) return false;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!OpenSha256(f, algorithm)) return false;
    DWORD objectLength = 0;
    bool ok = HashObjectLength(f, algorithm, objectLength);
    std::vector<UCHAR> object(ok ? objectLength : 0);
    BCRYPT_HASH_HANDLE hash = nullptr;
    ok = ok && CreateHash(f, algorithm, object, hash);
    ok = ok && HashData(f, hash, data) && FinishHash(f, hash, digest);
    if (hash) f.destroyHash(hash);
    f.closeProvider(algorithm, 0);
    return ok;
}

bool OpenForReading(const std::wstring& path, HANDLE& file) {
    file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    return file != INVALID_HANDLE_VALUE;
}

bool SizeOfOpenFile(HANDLE file, LARGE_INTEGER& size) { return GetFileSizeEx(file, &size) != 0; }

bool ReadChunk(HANDLE file, char* into, DWORD wanted, DWORD& got) {
    return ReadFile(file, into, wanted, &got, nullptr) != 0;
}

typedef BOOL(WINAPI* SetDefaultDllDirectoriesFunction)(DWORD);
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

bool ImageDigestMatches(std::string& image) {
    const std::string marker = DigestMarker();
    const size_t at = image.find(marker);
    if (at == std::string::npos || image.find(marker, at + 1) != std::string::npos) return false;
    const size_t digestAt = at + kDigestMarkerSize;
    if (image.size() - digestAt < kDigestSize) return false;
    const std::string stamped = image.substr(digestAt, kDigestSize);
    image.replace(digestAt, kDigestSize, kDigestSize, '\0');
    uint8_t computed[kDigestSize];
    if (!Sha256(image, computed)) return false;
    return stamped.compare(0, kDigestSize, reinterpret_cast<const char*>(computed), kDigestSize) ==
           0;
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
    HANDLE file;
    if (!OpenForReading(path, file)) return false;
    LARGE_INTEGER size = {};
    bool ok = SizeOfOpenFile(file, size) && size.QuadPart < 0x7FFFFFFF;
    if (ok) bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (ok && done < bytes.size()) {
        DWORD got = 0;
        ok = ReadChunk(file, &bytes[done], static_cast<DWORD>(bytes.size() - done), got) && got > 0;
        done += got;
    }
    CloseHandle(file);
    return ok;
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
    std::string image;
    return !path.empty() && ReadWholeFile(path, image) && ImageDigestMatches(image);
}

void ShowDamagedInstallerMessage() {
    MessageBoxW(nullptr, kDamagedText, kTitle, MB_OK | MB_ICONERROR);
}

bool RestrictDllSearchToSystemFolder() {
    // Looked up at run time: Windows 7 has it only with a later update.
    const FARPROC found =
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
    if (!found) return false;
    auto setDefault =
        reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void*>(found));
    return setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32) != 0;
}
