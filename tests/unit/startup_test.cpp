/*
 * Checks two installer decisions against real folders and files made for each test: which system
 * folder ChooseSystemFolder names below a drive root, and whether DecideInstalled finds something
 * at the saver's path. The fixtures live in a TempFolder, so the machine's own Windows folder
 * plays no part in the answers. One test passes an empty root instead and moves the process into
 * its temporary folder first.
 */
#include "installer.h"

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

TEST(SystemFolderChoice, EmptyDriveRootGivesRelativePaths) {
    // A failed profile lookup leaves paths relative to the current folder.
    TempFolder cwd(L"cwd");
    wchar_t old[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old);
    // The current folder is shared by the whole process, and Windows will not remove a folder
    // while it is current, so the old one is put back at the end.
    SetCurrentDirectoryW(cwd.path.c_str());
    EXPECT_EQ(ChooseSystemFolder(L""), L"Windows\\system32\\");
    CreateDirectoryW(L"Windows", nullptr);
    CreateDirectoryW(L"Windows\\SysWOW64", nullptr);
    EXPECT_EQ(ChooseSystemFolder(L""), L"Windows\\SysWOW64\\");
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
