// The install action when the profile lookup worked at start-up and fails
// at the press, as when the profiles were moved meanwhile: in a prefix of
// its own, whose profiles folder is moved to a drive that does not exist.
// Every path built on the missing drive root would be relative to the
// current folder; nothing may be written anywhere, least of all the saver
// file, which would make the next run offer only the uninstall.
#include "install_fixture.h"

#include <shlobj.h>

namespace {
const wchar_t kProfileList[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

// The profiles folder on a drive that does not exist, until destroyed.
struct ProfilesFolderOnNoDrive {
    wchar_t saved[MAX_PATH] = {};
    ProfilesFolderOnNoDrive() {
        DWORD size = sizeof(saved);
        RegGetValueW(HKEY_LOCAL_MACHINE, kProfileList, L"ProfilesDirectory",
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, saved, &size);
        Set(L"B:\\Users");
    }
    ~ProfilesFolderOnNoDrive() { Set(saved); }
    static void Set(const std::wstring& value) {
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, kProfileList, L"ProfilesDirectory", REG_EXPAND_SZ,
                        value.c_str(), DWORD((value.size() + 1) * sizeof(wchar_t)));
    }
};
} // namespace

TEST(InstallActionProfileLost, ALookupThatFailsAtThePressWritesNothing) {
    InstallScene scene; // start-up found the profile: the system folder is set
    ASSERT_FALSE(SystemFolder.empty());
    wchar_t old[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, old);
    AtScopeExit back{[&] { SetCurrentDirectoryW(old); }};
    ASSERT_TRUE(SetCurrentDirectoryW(scene.cwd.path.c_str()));
    {
        ProfilesFolderOnNoDrive moved;
        wchar_t profile[MAX_PATH] = {};
        ASSERT_TRUE(FAILED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, 0, profile)))
            << "the profile lookup still gives " << Utf8(profile);
        RunInstallAndExpect(Ending::Failed);
    }
    EXPECT_EQ(FileSizeAt(scene.saver), -1) << "the saver file was written";
    EXPECT_TRUE(NothingAt(scene.dataFolder));
    EXPECT_TRUE(TreeContents(scene.system.path).empty());
    EXPECT_TRUE(TreeContents(scene.temp.path).empty());
    EXPECT_TRUE(TreeContents(scene.cwd.path).empty()) << "something was written relative to it";
}
