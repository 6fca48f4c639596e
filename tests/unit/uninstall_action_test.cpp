// The uninstall action on the prefix's real data folder (C:\Quillmar\), with
// the system folder pointed at a temporary one, read back from its window.
#include "installer.h"

#include "files.h"
#include "folder_tree.h"
#include "e2e.h"
#include "installer_window_fixture.h"
#include "temp_folder.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

namespace {
// LinkToLeadingPart: a file link to the file whose path is the saver's path
// less its last letter.
enum class Saver { Missing, File, ReadOnlyFile, Folder, LinkToTarget, LinkToLeadingPart };
enum class Data { Missing, Folder, Link, LinkToEmpty };

// One starting state and what must be left of it. The paths in `stays` take the form TreeContents
// gives: relative, folders ending in a backslash, and each folder above a remaining item listed as
// well. Both expectations assume that links get removed; the test widens them for a link that is
// still standing.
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

// Takes `a` by value, so kInstalled stays unchanged. The additions come last because Build works
// in table order and a folder must exist before the items inside it.
std::vector<TreeItem> Plus(std::vector<TreeItem> a, const std::vector<TreeItem>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every file and folder below folder, files with their bytes.
std::map<std::wstring, std::string> FilesAndBytes(const std::wstring& folder) {
    // Keys are relative paths, so snapshots of one folder at two moments compare directly. A
    // folder maps to an empty string, and its trailing backslash tells it from an empty file.
    std::map<std::wstring, std::string> all;
    for (const std::wstring& path : TreeContents(folder))
        all[path] = path.back() == L'\\' ? "" : ReadBytes(folder + path);
    return all;
}

// Written at the temporary archive's path and compared after the action. The blank after \x06 also
// ends the escape, which would otherwise take in a following hex digit.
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
        {"data folder is itself a link to an empty folder",
         Saver::File,
         Data::LinkToEmpty,
         {},
         {},
         false},
        // Win32 drops a trailing blank or dot from a path's last component
        // only: "a " opened by name is the twin "a".
        {"link named like a real folder with a trailing blank",
         Saver::File,
         Data::Folder,
         Plus(kInstalled, {{L"a", Item::Folder},
                           {L"a\\ro.txt", Item::ReadOnlyFile},
                           {L"a ", Item::LinkToTarget}}),
         {L"a\\", L"a\\ro.txt"},
         true},
        {"link named like a real folder with a trailing dot",
         Saver::File,
         Data::Folder,
         Plus(kInstalled, {{L"a", Item::Folder},
                           {L"a\\ro.txt", Item::ReadOnlyFile},
                           {L"a.", Item::LinkToTarget}}),
         {L"a\\", L"a\\ro.txt"},
         true},
        {"link to an empty folder outside",
         Saver::File,
         Data::Folder,
         Plus(kInstalled, {{L"WINDOWS\\TEMP\\lnk", Item::LinkToEmptyTarget}}),
         {},
         false},
        {"file link inside the data folder",
         Saver::File,
         Data::Folder,
         Plus(kInstalled, {{L"WINDOWS\\planted.ini", Item::FileLinkToTarget}}),
         {},
         false},
        {"file link at the saver's path", Saver::LinkToTarget, Data::Folder, kInstalled, {}, false},
        {"file links to leading parts of their own paths",
         Saver::LinkToLeadingPart,
         Data::Folder,
         Plus(kInstalled, {{L"WINDOWS\\x", Item::FileLinkTo, LeadingPartOf(DataFolder())}}),
         {},
         false},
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
    const std::wstring archive = TempArchiveFolder() + L"Quillmar.zip";
    ASSERT_FALSE(archive.empty());

    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ResetInstallState(true), "");
        TempFolder system(L"system"), target(L"target");
        SystemFolder = system.path;
        const std::wstring saver = SaverPath(), leadingPart = saver.substr(0, saver.size() - 1);
        AtScopeExit cleanUp{[&] {
            ShutdownPictureService();
            TeardownPlatform();
            SetFileAttributesW(saver.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (c.saver == Saver::LinkToTarget || c.saver == Saver::LinkToLeadingPart)
                RemoveFromUnixSide(saver);
            for (const TreeItem& item : c.items)
                if (item.kind == Item::FileLinkTo) DeleteFileW(item.target.c_str());
            DeleteFileW(leadingPart.c_str());
            ResetInstallState(true);
        }};
        TreeFixture fixture;
        ASSERT_TRUE(fixture.Build(target.path,
                                  {{L"keep.txt", Item::File},
                                   {L"sub", Item::Folder},
                                   {L"sub\\deep.txt", Item::File},
                                   {L"empty", Item::Folder}},
                                  L""));
        const std::map<std::wstring, std::string> targetBefore = FilesAndBytes(target.path);
        if (c.data == Data::Folder) {
            ASSERT_TRUE(CreateDirectoryW(dataFolder.c_str(), nullptr));
        } else if (c.data == Data::Link) {
            ASSERT_TRUE(MakeFolderLink(dataFolder, target.path));
        } else if (c.data == Data::LinkToEmpty) {
            ASSERT_TRUE(MakeFolderLink(dataFolder, target.path + L"empty"));
        }
        ASSERT_TRUE(fixture.Build(dataFolder, c.items, target.path));
        const std::map<std::wstring, std::string> linkedBefore = LinkedFiles(c.items);
        if (c.saver == Saver::Folder) {
            ASSERT_TRUE(CreateDirectoryW(saver.c_str(), nullptr));
            ASSERT_TRUE(WriteBytes(saver + L"\\inside.txt", "x"));
        } else if (c.saver == Saver::LinkToTarget) {
            ASSERT_TRUE(MakeUnixLink(saver, target.path + L"keep.txt"));
        } else if (c.saver == Saver::LinkToLeadingPart) {
            ASSERT_TRUE(WriteBytes(leadingPart, "not the installer's"));
            ASSERT_TRUE(MakeUnixLink(saver, leadingPart));
        } else if (c.saver != Saver::Missing) {
            ASSERT_TRUE(WriteBytes(saver, "MZ saver"));
            if (c.saver == Saver::ReadOnlyFile) {
                ASSERT_TRUE(SetFileAttributesW(saver.c_str(), FILE_ATTRIBUTE_READONLY));
            }
        }
        ASSERT_TRUE(WriteBytes(archive, kArchiveBytes));

        ASSERT_TRUE(BuildInstallerWindowAs(1));
        EXPECT_TRUE(Shown(UninstallButton));
        EXPECT_FALSE(Shown(UninstallingText));
        RunUninstallAction();
        fixture.Release();

        // Under Wine a link cannot be removed as a link (only by following
        // it), so one is left where it stands; Windows removes the link
        // itself. Either way the target keeps every file and byte, and a
        // link that stays keeps the folders above it.
        std::set<std::wstring> stays = c.stays;
        bool incomplete = c.incomplete;
        const bool dataIsLink = c.data == Data::Link || c.data == Data::LinkToEmpty;
        if (dataIsLink && IsLinkAt(dataFolder)) incomplete = true;
        for (const TreeItem& item : c.items) {
            if (!IsLinkItem(item.kind) || NothingAt(dataFolder + item.path)) continue;
            for (size_t cut = item.path.find(L'\\'); cut != std::wstring::npos;
                 cut = item.path.find(L'\\', cut + 1))
                stays.insert(item.path.substr(0, cut + 1));
            const bool fileLink =
                item.kind == Item::FileLinkToTarget || item.kind == Item::FileLinkTo;
            stays.insert(fileLink ? item.path : item.path + L"\\");
            incomplete = true;
        }
        const bool saverIsLink =
            c.saver == Saver::LinkToTarget || c.saver == Saver::LinkToLeadingPart;
        if (saverIsLink && !NothingAt(saver)) incomplete = true;
        if (c.saver == Saver::LinkToLeadingPart) {
            EXPECT_EQ(ReadBytes(leadingPart), "not the installer's")
                << "the saver link's target went";
        }
        EXPECT_EQ(FilesAndBytes(target.path), targetBefore) << "a link's target was changed";
        EXPECT_EQ(LinkedFiles(c.items), linkedBefore) << "a link's target was changed";
        if (!dataIsLink) {
            const std::set<std::wstring> left = TreeContents(dataFolder);
            EXPECT_EQ(left, stays);
            EXPECT_EQ(!NothingAt(dataFolder), !stays.empty()) << "data folder stands";
        }
        const int64_t saverSize = FileSizeAt(saver);
        // The saver file stays as long as anything of the tree does, so that
        // the next run offers to finish the uninstall.
        const bool treeStays = !NothingAt(dataFolder);
        switch (c.saver) {
        case Saver::Missing:
            EXPECT_EQ(saverSize, -1);
            break;
        case Saver::File:
            EXPECT_EQ(saverSize, treeStays ? 8 : -1);
            break;
        case Saver::ReadOnlyFile:
            EXPECT_EQ(saverSize, 8);
            break;
        case Saver::Folder:
            EXPECT_EQ(saverSize, -2);
            EXPECT_EQ(ReadBytes(saver + L"\\inside.txt"), "x");
            break;
        case Saver::LinkToTarget:
        case Saver::LinkToLeadingPart:
            break; // its target is checked above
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

// While the saver runs, its emulator holds DOSBox.exe and the DLLs beside it
// open (here: held open with read sharing only, as a running program holds
// its image). The uninstall takes those first; when one of them cannot go,
// nothing else goes either, the saver file stays, and the window says so. A
// rerun once it has been let go removes everything.
TEST(UninstallAction, AnEmulatorProgramInUseKeepsEverythingElse) {
    const std::vector<TreeItem> installed =
        Plus(kInstalled, {{L"SDL.dll", Item::File}, {L"SDL_net.dll", Item::File}});
    const struct {
        const wchar_t* held;
        std::set<std::wstring> gone; // what went before the held file stopped the rest
    } cases[] = {
        {L"DOSBox.exe", {}},
        {L"SDL.dll", {L"DOSBox.exe", L"SDL_net.dll"}},
    };
    SaverFileName = L"Brimwater.scr";
    const std::wstring dataFolder = DataFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.held));
        ASSERT_EQ(ResetInstallState(true), "");
        TempFolder system(L"system");
        SystemFolder = system.path;
        const std::wstring saver = SaverPath();
        AtScopeExit cleanUp{[&] {
            ShutdownPictureService();
            TeardownPlatform();
            ResetInstallState(true);
        }};
        TreeFixture fixture;
        ASSERT_TRUE(CreateDirectoryW(dataFolder.c_str(), nullptr));
        ASSERT_TRUE(fixture.Build(dataFolder, installed, L""));
        ASSERT_TRUE(WriteBytes(saver, "MZ saver"));
        const auto before = FilesAndBytes(dataFolder);
        HANDLE running = CreateFileW((dataFolder + c.held).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(running, INVALID_HANDLE_VALUE);
        AtScopeExit release{[&] {
            if (running != INVALID_HANDLE_VALUE) CloseHandle(running);
        }};

        ASSERT_TRUE(BuildInstallerWindowAs(1));
        RunUninstallAction();
        EXPECT_TRUE(Shown(UninstallFailedText));
        EXPECT_TRUE(Shown(UninstallFailedHintText));
        EXPECT_FALSE(Shown(UninstalledText));
        auto expected = before;
        for (const std::wstring& name : c.gone)
            expected.erase(name);
        EXPECT_EQ(FilesAndBytes(dataFolder), expected) << "more than the emulator's programs went";
        EXPECT_EQ(ReadBytes(saver), "MZ saver");
        ShutdownPictureService();
        TeardownPlatform();

        CloseHandle(running);
        running = INVALID_HANDLE_VALUE;
        ASSERT_TRUE(BuildInstallerWindowAs(1));
        RunUninstallAction();
        EXPECT_TRUE(Shown(UninstalledText));
        EXPECT_FALSE(Shown(UninstallFailedText));
        EXPECT_TRUE(NothingAt(dataFolder));
        EXPECT_TRUE(NothingAt(saver));
    }
}
