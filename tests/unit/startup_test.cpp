#include "installer.h"

#include "shellpaths.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

// The folder's existence decides, not its contents; without SysWOW64 the answer falls back to
// system32.
TEST(SystemFolderChoice, SysWow64WinsWhenItExistsEvenEmpty) {
    const struct {
        const char* what;
        bool makeWow64, putFileInIt;
        const wchar_t* expected;
    } cases[] = {
        {"64-bit Windows", true, true, L"Windows\\SysWOW64\\"},
        {"empty SysWOW64", true, false, L"Windows\\SysWOW64\\"},
        {"32-bit Windows", false, false, L"Windows\\system32\\"},
    };
    for (const auto& c : cases) {
        TempFolder root(L"sysfolder");
        ASSERT_FALSE(root.path.empty());
        CreateDirectoryW((root.path + L"Windows").c_str(), nullptr);
        CreateDirectoryW((root.path + L"Windows\\system32").c_str(), nullptr);
        if (c.makeWow64) CreateDirectoryW((root.path + L"Windows\\SysWOW64").c_str(), nullptr);
        if (c.putFileInIt) WriteBytes(root.path + L"Windows\\SysWOW64\\kernel32.dll", "x");
        EXPECT_EQ(ChooseSystemFolder(root.path), root.path + c.expected) << c.what;
    }
}

// The system32 folder is not made here, yet it is the expected answer: the fallback does not
// depend on its existing.
TEST(SystemFolderChoice, SysWow64AsAFileDoesNotCount) {
    TempFolder root(L"sysfile");
    CreateDirectoryW((root.path + L"Windows").c_str(), nullptr);
    WriteBytes(root.path + L"Windows\\SysWOW64", "not a folder");
    EXPECT_EQ(ChooseSystemFolder(root.path), root.path + L"Windows\\system32\\");
}

TEST(InstallState, NoPathIsBuiltWithoutADriveRoot) {
    // A failed profile lookup gives nothing, a profile on a share gives \\s:
    // paths built on either would be relative to the current folder, which
    // here holds what a saver installed there would look like.
    const struct {
        const wchar_t* root;
        bool isRoot;
    } cases[] = {
        {L"C:\\", true}, {L"z:\\", true},   {L"", false},     {L"C:", false},
        {L"C:/", false}, {L"\\\\s", false}, {L"1:\\", false}, {L"C:\\x", false},
        {L"Us", false},  {L"\\Us", false},  {L"CC\\", false},
    };
    TempFolder cwd(L"cwd");
    wchar_t old[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old);
    ASSERT_TRUE(SetCurrentDirectoryW(cwd.path.c_str()));
    for (const wchar_t* folder : {L"Windows", L"Windows\\system32", L"Windows\\SysWOW64"})
        CreateDirectoryW(folder, nullptr);
    WriteBytes(L"Windows\\system32\\Brimwater.scr", "MZ");
    WriteBytes(L"Windows\\SysWOW64\\Brimwater.scr", "MZ");
    SaverFileName = L"Brimwater.scr";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "drive root [" << c.root << "]");
        EXPECT_EQ(IsDriveRoot(c.root), c.isRoot);
        EXPECT_EQ(DataFolderOn(c.root), c.isRoot ? std::wstring(c.root) + L"Quillmar\\" : L"");
        SystemFolder = L"unset";
        IsInstalled = 7;
        DecidePaths(c.root);
        if (c.isRoot) {
            EXPECT_EQ(SystemFolder.substr(0, 3), c.root);
        } else {
            EXPECT_EQ(SystemFolder, L"");
            EXPECT_EQ(IsInstalled, 0);
        }
    }
    SetCurrentDirectoryW(old);
}

TEST(InstallState, AnythingAtTheSaverPathCountsAsInstalled) {
    TempFolder folder(L"state");
    const std::wstring saver = folder.path + L"Brimwater.scr";
    EXPECT_EQ(DecideInstalled(saver), 0) << "nothing there";
    ASSERT_TRUE(WriteBytes(saver, ""));
    EXPECT_EQ(DecideInstalled(saver), 1) << "empty file";
    ASSERT_TRUE(WriteBytes(saver, std::string(4096, 'M')));
    EXPECT_EQ(DecideInstalled(saver), 1) << "file";
    // The file has to go first, since CreateDirectoryW fails on a name already taken.
    DeleteFileW(saver.c_str());
    ASSERT_TRUE(CreateDirectoryW(saver.c_str(), nullptr));
    EXPECT_EQ(DecideInstalled(saver), 1) << "folder of that name";
    EXPECT_EQ(DecideInstalled(folder.path + L"missing\\Brimwater.scr"), 0) << "missing folder";
}
