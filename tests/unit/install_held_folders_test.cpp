// The install action carrying an archive with a file in each of the six data
// folders and a long entry of zeros (make_test_zips.py, held-folders.zip):
// while it writes entries, none of the six can be renamed, and so none can
// be swapped for a link; once it is done, every one can be again.
#include "install_fixture.h"

#include <atomic>
#include <thread>

namespace {
// Below DataFolder; the first is DataFolder itself.
const wchar_t* const kHeldFolders[] = {
    L"", L"WINDOWS", L"WINDOWS\\SYSTEM", L"WINDOWS\\TEMP", L"MORVEN", L"MORVEN\\PLOVERIX"};

const int64_t kZerosSize = 64 * 1024 * 1024; // make_test_zips.py's HELD_BIG_SIZE

struct MoveAttempt {
    std::wstring folder;
    bool moved;
    DWORD error;
};

// Renames folder (no trailing backslash) aside as another user could, and
// back again when that worked.
MoveAttempt TryToMove(const std::wstring& folder) {
    const std::wstring aside = folder + L"-moved";
    const bool moved = MoveFileW(folder.c_str(), aside.c_str()) != 0;
    const DWORD error = moved ? 0 : GetLastError();
    if (moved) MoveFileW(aside.c_str(), folder.c_str());
    return {folder, moved, error};
}

std::vector<std::wstring> HeldFolderPaths(const std::wstring& dataFolder) {
    std::vector<std::wstring> paths;
    for (const wchar_t* folder : kHeldFolders)
        paths.push_back(NoTrailingBackslash(dataFolder + folder));
    return paths;
}

// The small files of held-folders.zip outside WINDOWS\SYSTEM have arrived.
void ExpectFilesArrivedBesideSystem(const std::wstring& dataFolder) {
    auto small =
        FilesBelow(ArtefactPath("BRIMWATER_TEST_ZIPS") + L"\\held-folders-files\\Quillmar\\");
    for (auto it = small.begin(); it != small.end();)
        it = it->first.compare(0, 15, L"WINDOWS\\SYSTEM\\") == 0 ? small.erase(it) : std::next(it);
    ASSERT_FALSE(small.empty());
    ExpectFilesArrived(dataFolder, small);
}
} // namespace

TEST(InstallActionHeldFolders, NoneOfTheSixCanBeRenamedWhileEntriesAreWritten) {
    InstallScene scene;
    const std::wstring zeros = scene.dataFolder + L"WINDOWS\\SYSTEM\\ZEROS.BIN",
                       last = scene.dataFolder + L"WINDOWS\\SYSTEM\\LAST.TXT";
    const std::vector<std::wstring> folders = HeldFolderPaths(scene.dataFolder);
    std::atomic<bool> actionEnded{false};
    std::vector<MoveAttempt> attempts;
    bool whileUnpacking = false;
    std::thread other([&] {
        // The large entry's file appears as its writing starts, after the
        // folder step.
        while (!actionEnded && NothingAt(zeros)) {
        }
        for (const std::wstring& folder : folders)
            attempts.push_back(TryToMove(folder));
        // The last entry not there yet: unpacking went on past every attempt.
        whileUnpacking = NothingAt(last);
    });
    RunInstallAndExpect(Ending::Installed);
    actionEnded = true;
    other.join();

    ASSERT_TRUE(whileUnpacking) << "the attempts came too late to show anything";
    ASSERT_EQ(attempts.size(), folders.size());
    for (const MoveAttempt& a : attempts) {
        EXPECT_FALSE(a.moved) << Utf8(a.folder) << " was renamed while held";
        EXPECT_TRUE(a.error == ERROR_SHARING_VIOLATION || a.error == ERROR_ACCESS_DENIED)
            << Utf8(a.folder) << ": error " << a.error;
    }

    auto small =
        FilesBelow(ArtefactPath("BRIMWATER_TEST_ZIPS") + L"\\held-folders-files\\Quillmar\\");
    ASSERT_TRUE(small.count(L"WINDOWS\\SYSTEM\\LAST.TXT"));
    ExpectFilesArrived(scene.dataFolder, small);
    EXPECT_EQ(FileSizeAt(zeros), kZerosSize);
    std::set<std::wstring> tree = TreeOf(small);
    tree.insert(L"WINDOWS\\SYSTEM\\ZEROS.BIN");
    EXPECT_EQ(TreeContents(scene.dataFolder), tree);

    // The holds end with the action.
    for (const std::wstring& folder : folders) {
        const MoveAttempt after = TryToMove(folder);
        EXPECT_TRUE(after.moved) << Utf8(folder) << " still held: error " << after.error;
    }
}

namespace {
std::wstring g_swapped, g_outside;
bool g_swappedInTime = false;
} // namespace

TEST(InstallActionHeldFolders, AnEmptyHeldFolderSwappedForALinkSendsNothingThrough) {
    InstallScene scene;
    ASSERT_TRUE(WriteBytes(scene.target.path + L"keep.txt", "outside"));
    g_swapped = scene.dataFolder + L"WINDOWS\\SYSTEM";
    g_outside = scene.target.path;
    g_swappedInTime = false;
    // Done from the Unix side, where the holds do not reach, as another
    // user could on a file system that lets a held folder go.
    DataFoldersHeldHook = [] {
        g_swappedInTime = TreeContents(g_swapped + L"\\").empty() &&
                          RemoveFromUnixSide(g_swapped) && MakeFolderLink(g_swapped, g_outside);
    };
    AtScopeExit unhook{[] { DataFoldersHeldHook = nullptr; }};
    RunInstallAndExpect(Ending::Failed);
    ASSERT_TRUE(g_swappedInTime) << "the empty folder was not swapped for a link";

    EXPECT_EQ(TreeContents(scene.target.path), std::set<std::wstring>{L"keep.txt"});
    EXPECT_EQ(ReadBytes(scene.target.path + L"keep.txt"), "outside");
    ExpectFilesArrivedBesideSystem(scene.dataFolder);
}

namespace {
std::wstring g_moved, g_movedTo;
bool g_movedInTime = false;
} // namespace

TEST(InstallActionHeldFolders, AHeldFolderMovedOutsideGetsNothingWrittenIntoIt) {
    InstallScene scene;
    g_moved = scene.dataFolder + L"WINDOWS\\SYSTEM";
    g_movedTo = scene.target.path + L"moved";
    g_movedInTime = false;
    // From the Unix side, where the holds do not reach. The hold's handle
    // still leads to the folder wherever it went; what is written through it
    // must land where the folder was shown to stand.
    DataFoldersHeldHook = [] {
        g_movedInTime = RunUnixScript(L"mv " + ShellWord(UnixPath(g_moved)) + L" " +
                                      ShellWord(UnixPath(g_movedTo))) &&
                        NothingAt(g_moved);
    };
    AtScopeExit unhook{[] { DataFoldersHeldHook = nullptr; }};
    RunInstallAndExpect(Ending::Failed);
    ASSERT_TRUE(g_movedInTime) << "the held folder was not moved";

    // Not a byte goes there. Wine deletes a file by the name it was opened
    // by, which no longer leads to the moved folder: the empty file made
    // there before the check stays. (Windows refuses to move a held folder.)
    for (const auto& file : FilesBelow(g_movedTo + L"\\"))
        EXPECT_TRUE(file.second.empty())
            << Utf8(file.first) << ": " << file.second.size() << " bytes written into it";
    ExpectFilesArrivedBesideSystem(scene.dataFolder);
}
