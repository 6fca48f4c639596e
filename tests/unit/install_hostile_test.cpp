// The install action carrying an archive whose names aim outside the data
// folder (make_test_zips.py, hostile.zip): each is passed over, and the
// entry after each still arrives.
#include "install_fixture.h"

TEST(InstallActionHostileArchive, WritesNothingOutsideTheDataFolder) {
    InstallScene scene;
    const std::wstring driveRoot = scene.dataFolder.substr(0, 3);
    const std::set<std::wstring> rootBefore = [&] {
        std::set<std::wstring> names;
        WIN32_FIND_DATAW entry;
        HANDLE listing = FindFirstFileW((driveRoot + L"*").c_str(), &entry);
        if (listing == INVALID_HANDLE_VALUE) return names;
        do
            names.insert(entry.cFileName);
        while (FindNextFileW(listing, &entry));
        FindClose(listing);
        return names;
    }();
    RunInstallAndExpect(Ending::Failed);

    const auto expected =
        FilesBelow(ArtefactPath("BRIMWATER_TEST_ZIPS") + L"\\hostile-files\\Quillmar\\");
    ASSERT_TRUE(expected.count(L"WINDOWS\\after-stream.txt"));
    EXPECT_EQ(TreeContents(scene.dataFolder), TreeOf(expected));
    ExpectFilesArrived(scene.dataFolder, expected);

    WIN32_FIND_DATAW entry;
    HANDLE listing = FindFirstFileW((driveRoot + L"*").c_str(), &entry);
    ASSERT_NE(listing, INVALID_HANDLE_VALUE);
    do {
        const std::wstring name = entry.cFileName;
        EXPECT_TRUE(rootBefore.count(name) || name == L"Quillmar") << Utf8(name) << " appeared";
        if (name.find(L"bw-escape") == std::wstring::npos) continue;
        ADD_FAILURE() << Utf8(name) << " escaped";
        DeleteFileW((driveRoot + name).c_str()); // so that it cannot fail the next run
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
    EXPECT_EQ(FileSizeAt(scene.TempArchive()), -1);
}
