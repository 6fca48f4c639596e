// The real installer under Wine, started with nothing installed: a press of
// "Install Screen Saver" puts the launcher build at the saver's path and the
// whole data kit below C:\Quillmar\, leaves no temporary archive, and the
// window shows the finished state; Close ends it with exit code 0.
#include "e2e.h"
#include "temp_folder.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <map>

namespace {
const DWORD kStartTimeout = 20000, kActionTimeout = 60000, kExitTimeout = 10000;
// The files the build packed, by path below the data folder: the kit folder
// as the build laid it out.
std::map<std::wstring, std::string> KitFiles() {
    const std::wstring kit = ArtefactPath("BRIMWATER_KIT_FOLDER") + L"\\Quillmar\\";
    std::map<std::wstring, std::string> files;
    for (const std::wstring& path : TreeContents(kit))
        if (path.back() != L'\\') files[path] = ReadBytes(kit + path);
    return files;
}

std::wstring TempArchivePath() {
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, folder);
    wchar_t longFolder[MAX_PATH + 1] = {};
    GetLongPathNameW(folder, longFolder, MAX_PATH + 1);
    return std::wstring(longFolder) + L"Quillmar.zip";
}
} // namespace

TEST(InstallEndToEnd, PressingInstallPutsEverythingInPlace) {
    ASSERT_EQ(ResetInstallState(), "");
    const std::wstring tempArchive = TempArchivePath();
    AtScopeExit cleanUp{[] { ResetInstallState(); }};
    const auto kit = KitFiles();
    ASSERT_TRUE(kit.count(L"WINDOWS\\NCDINFO.INI") && kit.count(L"dosbox.conf"));

    StartedProgram installer;
    ASSERT_TRUE(StartProgram(ArtefactPath("BRIMWATER_INSTALLER"), L"", installer.process));
    HWND window = WaitForTopWindow(installer.process.id, kInstallerTitle, kStartTimeout);
    ASSERT_NE(window, nullptr);
    auto shown = [&](int id) {
        const auto children = ListChildren(window);
        const ChildInfo* child = FindChild(children, id);
        return child && child->visible;
    };
    ASSERT_TRUE(WaitUntil([&] { return shown(InstallButton); }, kStartTimeout));
    {
        const auto children = ListChildren(window);
        const ChildInfo* install = FindChild(children, InstallButton);
        ASSERT_NE(install, nullptr);
        EXPECT_EQ(install->text, InstallerText(InstallButton));
        ClickButton(install->hwnd);
    }
    ASSERT_TRUE(WaitUntil([&] { return shown(CloseButton); }, kActionTimeout))
        << "the install action never finished";
    const std::wstring shots = ScreenshotFolder();
    if (!shots.empty()) {
        EXPECT_TRUE(SaveScreenshot(shots + L"install-finished.png"));
    }

    // The window's finished state.
    const auto children = ListChildren(window);
    for (const auto& expected : std::vector<std::pair<int, bool>>{{InstallButton, false},
                                                                  {InstallingText, false},
                                                                  {CloseButton, true},
                                                                  {InstalledText, true},
                                                                  {RerunHintText, true},
                                                                  {InstallFailedText, false},
                                                                  {InstallFailedHintText, false}}) {
        const ChildInfo* child = FindChild(children, expected.first);
        ASSERT_NE(child, nullptr) << "control " << expected.first;
        EXPECT_EQ(child->visible, expected.second) << "control " << expected.first;
    }
    EXPECT_EQ(FindChild(children, InstalledText)->text, InstallerText(InstalledText));
    EXPECT_EQ(FindChild(children, RerunHintText)->text, InstallerText(RerunHintText));

    // What reached the disk.
    const std::wstring saver = PrefixSystemFolder() + L"Brimwater.scr";
    EXPECT_TRUE(ReadBytes(saver) == ReadBytes(ArtefactPath("BRIMWATER_LAUNCHER")))
        << "the saver file is not the launcher build";
    // On 64-bit Windows the 32-bit saver belongs in SysWOW64 and nowhere else.
    EXPECT_EQ(SystemFoldersHolding(L"Brimwater.scr"),
              std::set<std::wstring>{PrefixIs64Bit() ? L"syswow64" : L"system32"});
    const std::wstring data = PrefixDataFolder();
    std::set<std::wstring> tree = {L"MORVEN\\", L"MORVEN\\PLOVERIX\\", L"WINDOWS\\",
                                   L"WINDOWS\\SYSTEM\\", L"WINDOWS\\TEMP\\"};
    for (const auto& file : kit) {
        tree.insert(file.first);
        EXPECT_TRUE(ReadBytes(data + file.first) == file.second) << Utf8(file.first) << " differs";
    }
    EXPECT_EQ(TreeContents(data), tree) << "WINDOWS\\TEMP holds nothing, nothing else arrives";
    EXPECT_TRUE(tree.count(L"WINDOWS\\NCDINFO.INI") &&
                ReadBytes(data + L"WINDOWS\\NCDINFO.INI").empty());
    EXPECT_EQ(GetFileAttributesW(tempArchive.c_str()), INVALID_FILE_ATTRIBUTES)
        << Utf8(tempArchive) << " was left behind";

    const ChildInfo* close = FindChild(children, CloseButton);
    EXPECT_EQ(close->text, InstallerText(CloseButton));
    ClickButton(close->hwnd);
    DWORD code = 1;
    ASSERT_TRUE(WaitForExit(installer.process, kExitTimeout, &code));
    EXPECT_EQ(code, 0u);
}
