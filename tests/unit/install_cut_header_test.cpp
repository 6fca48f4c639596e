// The install action carrying an archive cut short inside an entry header
// (make_test_zips.py, cut-header.zip): every entry before the cut arrives in
// full, and the window says installing failed although no write did; the
// saver file is not written, so the next run offers the install again.
#include "install_fixture.h"

TEST(InstallActionTruncatedArchive, InstallsWhatCameBeforeTheCutAndSaysItFailed) {
    InstallScene scene;
    RunInstallAndExpect(Ending::Failed);

    const std::wstring files = ArtefactPath("BRIMWATER_TEST_ZIPS") + L"\\files\\Quillmar\\";
    std::map<std::wstring, std::string> before;
    for (const wchar_t* name :
         {L"MORVEN\\PLOVERIX\\RESOURCE.MAP", L"READ ME.txt", L"WINDOWS\\big.bin"})
        before[name] = ReadBytes(files + name);
    EXPECT_EQ(TreeContents(scene.dataFolder), TreeOf(before)) << "entries after the cut";
    ExpectFilesArrived(scene.dataFolder, before);
    EXPECT_EQ(FileSizeAt(scene.TempArchive()), -1);
    EXPECT_EQ(FileSizeAt(scene.saver), -1) << "the saver file was written";
}
