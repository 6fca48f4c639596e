#include "integrity.h"

#include "e2e.h"
#include "temp_folder.h"

#include <functional>
#include <gtest/gtest.h>

namespace {
std::string BuiltInstaller() {
    std::string bytes;
    ReadWholeFile(ArtefactPath("BRIMWATER_INSTALLER"), bytes);
    return bytes;
}

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.rfind(L'\\') + 1); }
} // namespace

TEST(DigestCheck, TheStampedInstallerPassesAndAnyChangeFails) {
    const std::string original = BuiltInstaller();
    ASSERT_GT(original.size(), 100000u);
    const size_t markerAt = original.find(DigestMarker());
    ASSERT_NE(markerAt, std::string::npos);
    const size_t digestAt = markerAt + kDigestMarkerSize;
    std::string copy = original;
    ASSERT_TRUE(ImageDigestMatches(copy)) << "the file as the build stamped it";

    const struct {
        const char* what;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"middle byte flipped", [](std::string& b) { b[b.size() / 2] ^= 0x01; }},
        {"first byte flipped", [](std::string& b) { b[0] ^= 0x80; }},
        {"last byte flipped", [](std::string& b) { b.back() ^= 0x01; }},
        {"digest byte flipped", [&](std::string& b) { b[digestAt + kDigestSize - 1] ^= 0x01; }},
        {"digest zeroed",
         [&](std::string& b) { b.replace(digestAt, kDigestSize, kDigestSize, 0); }},
        {"marker byte flipped", [&](std::string& b) { b[markerAt] ^= 0x01; }},
        {"last byte cut off", [](std::string& b) { b.pop_back(); }},
        {"cut inside the digest", [&](std::string& b) { b.resize(digestAt + kDigestSize / 2); }},
        {"byte appended", [](std::string& b) { b.push_back('\0'); }},
        {"empty", [](std::string& b) { b.clear(); }},
    };
    for (const auto& c : cases) {
        std::string damaged = original;
        c.damage(damaged);
        EXPECT_FALSE(ImageDigestMatches(damaged)) << c.what;
    }
}

TEST(DigestCheck, AnUnreadableFileCountsAsDamaged) {
    TempFolder folder(L"digest");
    const std::wstring path = folder.path + L"copy.exe";
    const std::string original = BuiltInstaller();
    ASSERT_TRUE(WriteBytes(path, original));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_TRUE(bytes == original) << "read back whole";

    HANDLE locked = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ReadWholeFile(path, bytes)) << "held open by another with no sharing";
    CloseHandle(locked);
    EXPECT_FALSE(ReadWholeFile(folder.path + L"missing.exe", bytes));
}

TEST(DigestCheck, AnUnstampedProgramIsNotIntact) {
    // This test program carries the check, and so the marker, but the build
    // never stamps it: its digest bytes are still zero.
    const std::wstring self = OwnExecutablePath();
    ASSERT_GT(self.size(), 4u);
    EXPECT_EQ(self.substr(self.size() - 4), L".exe");
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(self, bytes));
    EXPECT_NE(bytes.find(DigestMarker()), std::string::npos);
    EXPECT_FALSE(InstallerIsIntact());
}

TEST(DllSearch, ADllBesideTheProgramOrInTheCurrentFolderIsNoLongerFound) {
    // The probe is built beside this test program; a copy under another name
    // lies in the current folder.
    const std::wstring besideName = L"brimwater_dll_probe.dll";
    const std::wstring currentName = L"brimwater_dll_probe_cwd.dll";
    TempFolder current(L"dllcwd");
    ASSERT_TRUE(CopyFileW((FolderOf(OwnExecutablePath()) + besideName).c_str(),
                          (current.path + currentName).c_str(), FALSE));
    ASSERT_TRUE(SetCurrentDirectoryW(current.path.c_str()));

    const std::wstring names[] = {besideName, currentName};
    for (const auto& name : names) {
        HMODULE probe = LoadLibraryW(name.c_str());
        ASSERT_NE(probe, nullptr) << "found before the restriction (control)";
        EXPECT_NE(GetProcAddress(probe, "BrimwaterDllProbe"), nullptr);
        FreeLibrary(probe);
    }
    ASSERT_TRUE(RestrictDllSearchToSystemFolder());
    for (const auto& name : names)
        EXPECT_EQ(LoadLibraryW(name.c_str()), nullptr) << "loaded after the restriction";
    ASSERT_EQ(GetModuleHandleW(L"cabinet.dll"), nullptr) << "so the next load searches";
    EXPECT_NE(LoadLibraryW(L"cabinet.dll"), nullptr) << "system DLLs still load";
    SetCurrentDirectoryW(FolderOf(OwnExecutablePath()).c_str());
}
