// The uninstall action on the prefix's real data folder (C:\Quillmar\), with
// the system folder pointed at a temporary one, read back from its window.
#include "installer.h"

#include "files.h"
#include "folder_tree.h"
#include "platform.h"
#include "temp_folder.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

namespace {
enum class Saver { Missing, File, ReadOnlyFile, Folder };
enum class Data { Missing, Folder, Link };

struct ActionCase {
    const char* what;
    Saver saver;
    Data data;
    std::vector<TreeItem> items;  // inside DataFolder
    std::set<std::wstring> stays; // left inside DataFolder
    bool incomplete;              // the failure texts show instead of the success text
};

// Roughly what installing leaves, so the cases start from a real-looking tree.
const std::vector<TreeItem> kInstalled = {
    {L"DOSBox.exe", Item::File},
    {L"dosbox.conf", Item::File},
    {L"READ ME.txt", Item::File},
    {L"MORVEN", Item::Folder},
    {L"MORVEN\\PLOVERIX", Item::Folder},
    {L"MORVEN\\PLOVERIX\\RESOURCE.001", Item::File},
    {L"WINDOWS", Item::Folder},
    {L"WINDOWS\\PLOVERIX.INI", Item::File},
    {L"WINDOWS\\WIN.B~K", Item::File},
    {L"WINDOWS\\SYSTEM", Item::Folder},
    {L"WINDOWS\\SYSTEM\\VGA.DRV", Item::File},
    {L"WINDOWS\\TEMP", Item::Folder},
};

std::vector<TreeItem> Plus(std::vector<TreeItem> a, const std::vector<TreeItem>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool Shown(int control) {
    HWND hwnd = ControlHandle(control);
    return hwnd && IsWindowVisible(hwnd);
}

const std::string kArchiveBytes = "PK\x05\x06 someone else's file";
} // namespace

TEST(UninstallAction, RemovesSaverAndDataFolderAndSaysWhetherAllWent) {
    const ActionCase cases[] = {
        {"installed tree with files added later, hidden and system among them",
         Saver::File,
         Data::Folder,
         Plus(kInstalled, {{L"capture", Item::Folder},
                           {L"capture\\shot1.png", Item::File},
                           {L"WINDOWS\\TEMP\\~WRS0001.TMP", Item::HiddenFile},
                           {L"WINDOWS\\TEMP\\new", Item::Folder},
                           {L"WINDOWS\\TEMP\\new\\deeper", Item::Folder},
                           {L"WINDOWS\\TEMP\\new\\deeper\\added.txt", Item::File},
                           {L"WINDOWS\\SYSTEM\\386SPART.PAR", Item::SystemFile},
                           {L"desktop.ini", Item::HiddenFile}}),
         {},
         false},
        {"read-only file deep keeps its chain up to the data folder",
         Saver::File,
         Data::Folder,
         Plus(kInstalled, {{L"WINDOWS\\SYSTEM\\LOCKED.DRV", Item::ReadOnlyFile}}),
         {L"WINDOWS\\", L"WINDOWS\\SYSTEM\\", L"WINDOWS\\SYSTEM\\LOCKED.DRV"},
         true},
        {"file in use stays",
         Saver::File,
         Data::Folder,
         Plus(kInstalled, {{L"dosbox.log", Item::OpenFile}}),
         {L"dosbox.log"},
         true},
        {"empty data folder", Saver::File, Data::Folder, {}, {}, false},
        {"no data folder: only the saver file", Saver::File, Data::Missing, {}, {}, false},
        {"saver file already missing is no failure",
         Saver::Missing,
         Data::Folder,
         kInstalled,
         {},
         false},
        {"folder at the saver's path stays", Saver::Folder, Data::Folder, kInstalled, {}, true},
        {"read-only saver file stays", Saver::ReadOnlyFile, Data::Folder, kInstalled, {}, true},
        {"link inside the data folder",
         Saver::File,
         Data::Folder,
         Plus(kInstalled, {{L"lnk", Item::LinkToTarget}}),
         {},
         false},
        {"data folder is itself a link", Saver::File, Data::Link, {}, {}, false},
        {"paths beyond MAX_PATH",
         Saver::File,
         Data::Folder,
         Plus(kInstalled, LongChain(L'k', 5, Item::File)),
         {},
         false},
    };

    SaverFileName = L"Brimwater.scr";
    const std::wstring dataFolder = DataFolder();
    ASSERT_EQ(dataFolder.substr(1), L":\\Quillmar\\");
    const std::wstring archive = TempArchivePath();
    ASSERT_FALSE(archive.empty());
    const std::string archiveBefore = ReadBytes(archive);
    const bool archiveWasThere = FileSizeAt(archive) >= 0;
    AtScopeExit restoreArchive{[&] {
        if (archiveWasThere)
            WriteBytes(archive, archiveBefore);
        else
            DeleteFileW(archive.c_str());
    }};

    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.what);
        WipeTree(dataFolder);
        ASSERT_TRUE(NothingAt(dataFolder));
        TempFolder system(L"system"), target(L"target");
        SystemFolder = system.path;
        const std::wstring saver = SaverPath();
        AtScopeExit cleanUp{[&] {
            ShutdownPictureService();
            TeardownPlatform();
            SetFileAttributesW(saver.c_str(), FILE_ATTRIBUTE_NORMAL);
            WipeTree(dataFolder);
        }};
        TreeFixture fixture;
        ASSERT_TRUE(fixture.Build(
            target.path,
            {{L"keep.txt", Item::File}, {L"sub", Item::Folder}, {L"sub\\deep.txt", Item::File}},
            L""));
        const std::set<std::wstring> targetBefore = TreeContents(target.path);
        if (c.data == Data::Folder) {
            ASSERT_TRUE(CreateDirectoryW(dataFolder.c_str(), nullptr));
        } else if (c.data == Data::Link) {
            ASSERT_TRUE(MakeFolderLink(dataFolder, target.path));
        }
        ASSERT_TRUE(fixture.Build(dataFolder, c.items, target.path));
        if (c.saver == Saver::Folder) {
            ASSERT_TRUE(CreateDirectoryW(saver.c_str(), nullptr));
            ASSERT_TRUE(WriteBytes(saver + L"\\inside.txt", "x"));
        } else if (c.saver != Saver::Missing) {
            ASSERT_TRUE(WriteBytes(saver, "MZ saver"));
            if (c.saver == Saver::ReadOnlyFile) {
                ASSERT_TRUE(SetFileAttributesW(saver.c_str(), FILE_ATTRIBUTE_READONLY));
            }
        }
        ASSERT_TRUE(WriteBytes(archive, kArchiveBytes));

        InitPlatform();
        RegisterPictureDecoder();
        IsInstalled = 1;
        DpiScale = HorizontalDisplayScale();
        ASSERT_TRUE(BuildWindow());
        EXPECT_TRUE(Shown(UninstallButton));
        EXPECT_FALSE(Shown(UninstallingText));
        RunUninstallAction();
        fixture.Release();

        // Wine removes a link only by following it, which fails on a full
        // target; Windows removes the link itself. Either way the target
        // keeps every file, and a link that stays keeps the data folder.
        std::set<std::wstring> stays = c.stays;
        bool incomplete = c.incomplete;
        if (c.data == Data::Link && IsLinkAt(dataFolder)) incomplete = true;
        if (IsLinkAt(dataFolder + L"lnk")) {
            stays.insert(L"lnk\\");
            incomplete = true;
        }
        EXPECT_EQ(TreeContents(target.path), targetBefore) << "a link's target lost files";
        if (c.data != Data::Link) {
            const std::set<std::wstring> left = TreeContents(dataFolder);
            EXPECT_EQ(left, stays);
            EXPECT_EQ(!NothingAt(dataFolder), !stays.empty()) << "data folder stands";
        }
        const int64_t saverSize = FileSizeAt(saver);
        switch (c.saver) {
        case Saver::Missing:
        case Saver::File:
            EXPECT_EQ(saverSize, -1);
            break;
        case Saver::ReadOnlyFile:
            EXPECT_EQ(saverSize, 8);
            break;
        case Saver::Folder:
            EXPECT_EQ(saverSize, -2);
            EXPECT_EQ(ReadBytes(saver + L"\\inside.txt"), "x");
            break;
        }
        EXPECT_EQ(ReadBytes(archive), kArchiveBytes) << "the temporary archive's path was touched";

        EXPECT_FALSE(Shown(UninstallButton));
        EXPECT_FALSE(Shown(UninstallingText));
        EXPECT_TRUE(Shown(CloseButton));
        EXPECT_EQ(Shown(UninstalledText), !incomplete);
        EXPECT_EQ(Shown(UninstallFailedText), incomplete);
        EXPECT_EQ(Shown(UninstallFailedHintText), incomplete);
        EXPECT_EQ(ControlHandle(InstallButton), nullptr);
        for (int text : {InstalledText, RerunHintText, InstallingText, InstallFailedText,
                         InstallFailedHintText})
            EXPECT_FALSE(Shown(text)) << "control " << text;
    }
}
