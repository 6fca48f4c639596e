#include "integrity.h"

#include "blocks.h"
#include "e2e.h"
#include "pe_image.h"
#include "temp_folder.h"

#include <bcrypt.h>
#include <wintrust.h>

#include <functional>
#include <gtest/gtest.h>

namespace {
std::string BuiltInstaller() { return ReadBytes(ArtefactPath("BRIMWATER_INSTALLER")); }

// Keeps the trailing backslash, so a file name can be appended directly: C:\a\b.exe gives C:\a\.
// With no backslash, rfind returns npos, adding 1 wraps to 0 and the result is empty.
std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.rfind(L'\\') + 1); }

// Returns the raw digest bytes, not hex, or an empty string when a BCrypt call fails. In Restamp
// an empty result would shorten the image by kDigestSize, so the comparison with the built file
// would notice it.
std::string Sha256Of(const std::string& bytes) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    std::string digest(kDigestSize, '\0');
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0) return "";
    BCRYPT_HASH_HANDLE hash = nullptr;
    // BCrypt reports failure as a negative status. The chain stops at the first one, and hash
    // stays null if creating it was what failed, hence the test before destroying it.
    const bool ok =
        BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0 &&
        BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                       ULONG(bytes.size()), 0) >= 0 &&
        BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(&digest[0]), kDigestSize, 0) >= 0;
    if (hash) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return ok ? digest : "";
}

// The digest of an unsigned image as the build stamps it, worked out here on
// its own: the SHA-256 of the file without its CheckSum field and security
// entry, with the digest's own bytes zeroed.
void Restamp(std::string& image, size_t digestAt) {
    // Zeroed before the covered bytes are copied out, because the digest cannot include its own
    // value. Replacing like with like in length keeps every offset valid.
    image.replace(digestAt, kDigestSize, kDigestSize, '\0');
    const size_t checksumAt = ChecksumFieldAt(image), securityAt = SecurityEntryAt(image);
    // Three pieces: up to the 4-byte CheckSum, on to the security entry, and everything after its
    // 8 bytes. With CheckSum at 320 and the entry at 384, the middle piece is 384 - 320 - 4 = 60
    // bytes. The subtraction relies on CheckSum coming first, as it does in a PE header.
    const std::string covered = image.substr(0, checksumAt) +
                                image.substr(checksumAt + 4, securityAt - checksumAt - 4) +
                                image.substr(securityAt + 8);
    image.replace(digestAt, kDigestSize, Sha256Of(covered));
}

// Each case is written to this file and checked as start-up checks its own.
struct CheckedCopy {
    // Must stay declared before path, whose initialiser reads it; members are initialised in
    // declaration order.
    TempFolder folder{L"digest"};
    std::wstring path = folder.path + L"copy.exe";
};

// The first bytes of the carried archive, to find the block in a built file.
std::string ArchiveHead() {
    return std::string(reinterpret_cast<const char*>(DataArchiveStart()), 64);
}
} // namespace

TEST(DigestCheck, WhatTheDigestCoversInTheBuiltAndTheSignedInstaller) {
    const std::string built = BuiltInstaller();
    const std::string signedCopy = ReadBytes(ArtefactPath("BRIMWATER_SIGNED_INSTALLER"));
    const std::string signatureRemoved = ReadBytes(ArtefactPath("BRIMWATER_SIGNATURE_REMOVED"));
    ASSERT_GT(built.size(), 100000u);
    ASSERT_GT(signedCopy.size(), built.size());
    // The second half of the security entry is the table's size; zero means no signature is
    // attached.
    ASSERT_EQ(Read32At(built, SecurityEntryAt(built) + 4), 0u) << "the build signed it already";
    const std::string marker = DigestMarker();
    const size_t markerAt = built.find(marker);
    ASSERT_NE(markerAt, std::string::npos);
    const size_t digestAt = markerAt + kDigestMarkerSize;
    const size_t archiveAt = built.find(ArchiveHead());
    ASSERT_NE(archiveAt, std::string::npos);
    const size_t archiveMiddle = archiveAt + DataArchiveLength() / 2;
    size_t codeAt = 0, codeSize = 0;
    ASSERT_TRUE(SectionRange(built, ".text", codeAt, codeSize));
    const size_t checksumAt = ChecksumFieldAt(built), securityAt = SecurityEntryAt(built);
    // Unlike other data directory entries, the security entry holds a file offset rather than a
    // memory address, so it can index the bytes read from disk.
    const size_t tableAt = Read32At(signedCopy, securityAt);
    ASSERT_EQ(tableAt, built.size()) << "signing appends its table to the file as built";
    // The first 8 bytes of the table are the certificate's length, revision and type; 100 more
    // land well within the signature data.
    const size_t blobAt = tableAt + 8 + 100; // inside the signature itself

    std::string restamped = built;
    // Proves that Restamp agrees with the build before any case relies on it; otherwise a wrong
    // restamp could pass for a refusal by the check.
    Restamp(restamped, digestAt);
    ASSERT_TRUE(restamped == built) << "the digest as the build stamps it";

    enum Base { Built, Signed, SignatureRemoved };
    const struct {
        const char* what;
        Base base;
        std::function<void(std::string&)> change;
        bool intact;
    } cases[] = {
        {"as built", Built, [](std::string&) {}, true},
        {"CheckSum field changed", Built,
         [&](std::string& b) { Write32At(b, checksumAt, Read32At(b, checksumAt) ^ 0x5A5A); }, true},
        {"byte in the archive changed, digest stamped again", Built,
         [&](std::string& b) {
             // The same byte is flipped without a new digest in a signed case below, where the
             // file must be refused.
             b[archiveMiddle] ^= 0x01;
             Restamp(b, digestAt);
         },
         true},
        {"second marker in the archive, digest stamped again", Built,
         [&](std::string& b) {
             // The digest is correct for these bytes, so the duplicate marker alone must cause the
             // refusal. Overwriting rather than inserting keeps digestAt right.
             b.replace(archiveMiddle, kDigestMarkerSize, marker);
             Restamp(b, digestAt);
         },
         false},
        {"middle byte flipped", Built, [](std::string& b) { b[b.size() / 2] ^= 0x01; }, false},
        {"first byte flipped", Built, [](std::string& b) { b[0] ^= 0x80; }, false},
        {"last byte flipped", Built, [](std::string& b) { b.back() ^= 0x01; }, false},
        {"digest byte flipped", Built,
         [&](std::string& b) { b[digestAt + kDigestSize - 1] ^= 0x01; }, false},
        {"digest zeroed", Built,
         [&](std::string& b) { b.replace(digestAt, kDigestSize, kDigestSize, 0); }, false},
        {"marker byte flipped", Built, [&](std::string& b) { b[markerAt] ^= 0x01; }, false},
        {"last byte cut off", Built, [](std::string& b) { b.pop_back(); }, false},
        {"cut inside the digest", Built,
         [&](std::string& b) { b.resize(digestAt + kDigestSize / 2); }, false},
        {"byte appended", Built, [](std::string& b) { b.push_back('\0'); }, false},
        {"empty", Built, [](std::string& b) { b.clear(); }, false},
        {"security entry pointing past the end", Built,
         [&](std::string& b) {
             // The digest leaves the security entry out, so editing it does not change the hash;
             // the entry has to be judged by itself. Here its 8 bytes would begin exactly where
             // the file ends.
             Write32At(b, securityAt, uint32_t(b.size()));
             Write32At(b, securityAt + 4, 8);
         },
         false},
        {"zeros appended where the security entry points", Built,
         [&](std::string& b) {
             // This time the table lies inside the file and ends with it, but 16 zero bytes hold
             // no valid certificate length.
             Write32At(b, securityAt, uint32_t(b.size()));
             Write32At(b, securityAt + 4, 16);
             b.append(16, '\0');
         },
         false},

        {"signed", Signed, [](std::string&) {}, true},
        {"signed, CheckSum field changed", Signed,
         [&](std::string& b) { Write32At(b, checksumAt, Read32At(b, checksumAt) + 1); }, true},
        {"signed, byte inside the signature changed", Signed,
         [&](std::string& b) { b[blobAt] ^= 0x01; }, true},
        {"signed, a second marker inside the signature", Signed,
         [&](std::string& b) { b.replace(blobAt, kDigestMarkerSize, marker); }, false},
        {"signed, byte in the archive flipped", Signed,
         [&](std::string& b) { b[archiveMiddle] ^= 0x01; }, false},
        {"signed, byte in the code section flipped", Signed,
         [&](std::string& b) { b[codeAt + codeSize / 2] ^= 0x01; }, false},
        {"signed, byte of the certificate's length flipped", Signed,
         [&](std::string& b) { b[tableAt] ^= 0x01; }, false},
        {"signed, certificate revision changed", Signed,
         [&](std::string& b) { b[tableAt + 5] ^= 0x01; }, false},
        {"signed, table size in the security entry grown", Signed,
         [&](std::string& b) { Write32At(b, securityAt + 4, Read32At(b, securityAt + 4) + 8); },
         false},
        {"signed, table offset in the security entry moved", Signed,
         [&](std::string& b) { Write32At(b, securityAt, Read32At(b, securityAt) - 8); }, false},
        {"signed, security entry cleared", Signed,
         [&](std::string& b) {
             // With no entry to mark it as a signature, the appended table is just extra bytes the
             // stamped digest never covered.
             Write32At(b, securityAt, 0);
             Write32At(b, securityAt + 4, 0);
         },
         false},
        {"signed, byte appended after the table", Signed, [](std::string& b) { b.push_back('\0'); },
         false},
        {"signature removed again", SignatureRemoved, [](std::string&) {}, true},
    };
    CheckedCopy copy;
    for (const auto& c : cases) {
        // A fresh copy for each case, so that changes do not add up.
        std::string image = c.base == Built    ? built
                            : c.base == Signed ? signedCopy
                                               : signatureRemoved;
        c.change(image);
        ASSERT_TRUE(WriteBytes(copy.path, image)) << c.what;
        EXPECT_EQ(FileDigestMatches(copy.path), c.intact) << c.what;
    }
}

// A well-formed table of millions of empty entries lies outside the digest,
// so the copy is intact; one read per entry would keep the check busy for
// minutes under Wine, reads in blocks take well under a second. The bound is
// against a hang only.
TEST(DigestCheck, ATableOfMillionsOfEmptyEntriesIsReadInBlocks) {
    std::string image = BuiltInstaller();
    const size_t securityAt = SecurityEntryAt(image);
    const uint32_t entries = 4 * 1048576;
    std::string empty(8, '\0');
    Write32At(empty, 0, 8);
    empty[4] = char(WIN_CERT_REVISION_2_0 & 0xFF);
    empty[5] = char(WIN_CERT_REVISION_2_0 >> 8);
    empty[6] = char(WIN_CERT_TYPE_PKCS_SIGNED_DATA);
    Write32At(image, securityAt, uint32_t(image.size()));
    Write32At(image, securityAt + 4, entries * 8);
    image.reserve(image.size() + size_t(entries) * 8);
    for (uint32_t i = 0; i < entries; ++i)
        image += empty;
    CheckedCopy copy;
    ASSERT_TRUE(WriteBytes(copy.path, image));

    bool intact = false;
    ASSERT_TRUE(RunOnThreadWithin([&] { intact = FileDigestMatches(copy.path); }, 30000))
        << "the check did not end";
    EXPECT_TRUE(intact);
    image[image.size() - 2] = 1; // the last entry's type
    ASSERT_TRUE(WriteBytes(copy.path, image));
    EXPECT_FALSE(FileDigestMatches(copy.path)) << "an entry of another type at the very end";
}

// Places the marker and the digest so that they end at, straddle or start at the edge of a read.
// At boundary - 7, seven marker bytes fall in the first chunk and the rest in the second; at
// boundary - kDigestMarkerSize - 10, the marker is whole and ten digest bytes precede the edge.
TEST(DigestCheck, MarkerAndDigestAcrossTheReadBoundary) {
    // A file of the built installer's headers and filler, the marker placed
    // around the end of the first buffer's worth and the digest stamped here.
    const std::string built = BuiltInstaller();
    // Restamp finds its header fields in the image, so the real headers must be in the part that
    // is kept.
    ASSERT_GT(built.size(), 4096u);
    const std::string marker = DigestMarker();
    const size_t boundary = kDigestChunkSize;
    const struct {
        const char* what;
        size_t markerAt;
        size_t secondMarkerAt; // 0: none
        bool intact;
    } cases[] = {
        {"marker ends at the boundary", boundary - kDigestMarkerSize, 0, true},
        {"marker across the boundary", boundary - 7, 0, true},
        {"marker starts at the boundary", boundary, 0, true},
        {"digest across the boundary", boundary - kDigestMarkerSize - 10, 0, true},
        {"digest ends at the boundary", boundary - kDigestMarkerSize - kDigestSize, 0, true},
        {"second marker across the boundary", 5000, boundary - 1, false},
        {"second marker across the next boundary", boundary - 7, 2 * boundary - 15, false},
    };
    CheckedCopy copy;
    for (const auto& c : cases) {
        std::string image = built.substr(0, 4096);
        // Three full chunks and 123 bytes, so the last read is a short one.
        image.resize(3 * boundary + 123, 'x');
        image.replace(c.markerAt, kDigestMarkerSize, marker);
        if (c.secondMarkerAt) image.replace(c.secondMarkerAt, kDigestMarkerSize, marker);
        // Stamped after both markers are in place and at the first one, so in the two-marker cases
        // the digest itself is right.
        Restamp(image, c.markerAt + kDigestMarkerSize);
        ASSERT_TRUE(WriteBytes(copy.path, image)) << c.what;
        EXPECT_EQ(FileDigestMatches(copy.path), c.intact) << c.what;
        // Not stamped again, so this shows that hashing resumes after the digest. When the digest
        // ends at the boundary, the changed byte is the second of the next chunk.
        image[c.markerAt + kDigestMarkerSize + kDigestSize + 1] ^= 0x01;
        ASSERT_TRUE(WriteBytes(copy.path, image)) << c.what;
        EXPECT_FALSE(FileDigestMatches(copy.path)) << c.what << ", byte after the digest changed";
    }
}

TEST(DigestCheck, AnUnreadableFileCountsAsDamaged) {
    CheckedCopy copy;
    ASSERT_TRUE(WriteBytes(copy.path, BuiltInstaller()));
    EXPECT_TRUE(FileDigestMatches(copy.path)) << "the copy itself";

    // Share mode 0 makes other attempts to open the file fail until this handle is closed. The
    // copy passed just before, so the lock is the only difference.
    HANDLE locked =
        CreateFileW(copy.path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FileDigestMatches(copy.path)) << "held open by another with no sharing";
    CloseHandle(locked);
    EXPECT_FALSE(FileDigestMatches(copy.folder.path + L"missing.exe"));
}

TEST(DigestCheck, AnUnstampedProgramIsNotIntactOnEitherThread) {
    // This test program carries the check, and so the marker, but the build
    // never stamps it: its digest bytes are still zero.
    const std::wstring self = OwnExecutablePath();
    // Guards the substr below, whose start would wrap around for a shorter path.
    ASSERT_GT(self.size(), 4u);
    EXPECT_EQ(self.substr(self.size() - 4), L".exe");
    EXPECT_NE(ReadBytes(self).find(DigestMarker()), std::string::npos);
    EXPECT_FALSE(InstallerIsIntact());
    StartSelfCheck();
    EXPECT_FALSE(SelfCheckPassed());
}

// Loads both probes by bare name before and after the restriction, so a later failure cannot be
// blamed on a missing or broken DLL. Nothing here lifts the restriction again for whatever runs
// later in the process.
TEST(DllSearch, ADllBesideTheProgramOrInTheCurrentFolderIsNoLongerFound) {
    // The probe is built beside this test program; a copy under another name
    // lies in the current folder.
    const std::wstring besideName = L"brimwater_dll_probe.dll";
    const std::wstring currentName = L"brimwater_dll_probe_cwd.dll";
    TempFolder current(L"dllcwd");
    // The new name matters: the program's folder is searched before the current one, so under the
    // same name the copy would never be reached.
    ASSERT_TRUE(CopyFileW((FolderOf(OwnExecutablePath()) + besideName).c_str(),
                          (current.path + currentName).c_str(), FALSE));
    ASSERT_TRUE(SetCurrentDirectoryW(current.path.c_str()));

    const std::wstring names[] = {besideName, currentName};
    for (const auto& name : names) {
        HMODULE probe = LoadLibraryW(name.c_str());
        ASSERT_NE(probe, nullptr) << "found before the restriction (control)";
        EXPECT_NE(GetProcAddress(probe, "BrimwaterDllProbe"), nullptr);
        // A DLL still loaded is returned by name without a search, which would make the checks
        // after the restriction fail.
        FreeLibrary(probe);
    }
    ASSERT_TRUE(RestrictDllSearchToSystemFolder());
    for (const auto& name : names)
        EXPECT_EQ(LoadLibraryW(name.c_str()), nullptr) << "loaded after the restriction";
    ASSERT_EQ(GetModuleHandleW(L"cabinet.dll"), nullptr) << "so the next load searches";
    EXPECT_NE(LoadLibraryW(L"cabinet.dll"), nullptr) << "system DLLs still load";
    // Windows will not remove a folder while it is a process's current one, so step out before the
    // temporary folder goes.
    SetCurrentDirectoryW(FolderOf(OwnExecutablePath()).c_str());
}
