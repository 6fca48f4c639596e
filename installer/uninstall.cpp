// The uninstall action: the emulator's programs go first, then the rest of
// the data folder, then the saver file, and the window then says whether
// anything could not be removed.
#include "installer.h"

#include "files.h"
#include "folder_tree.h"
#include "platform.h"

namespace {
// The emulator and the DLLs beside it, in this order, by handle as the tree
// goes. While the saver runs, its emulator holds these open: then nothing
// else may go, or the next start of the saver would run an emulator with no
// configuration, and the folder stays whole for the saver that runs. True
// when none of them is left.
bool DeleteEmulatorPrograms(const std::wstring& dataFolder) {
    return DeleteFilesIn(dataFolder, L"DOSBox.exe") && DeleteFilesIn(dataFolder, L"*.dll");
}
} // namespace

void RunUninstallAction() {
    ShowControl(UninstallingText);
    SettlePause();

    const std::wstring saverPath = SaverPath();
    // The profile's drive, looked up afresh; empty without one, and then
    // nothing is touched: every path would be relative to the current folder.
    const std::wstring dataFolder = DataFolder();
    bool incomplete = true;
    if (!SystemFolder.empty() && !dataFolder.empty()) {
        // Both by handle, never through a link: what a link leads to is not
        // ours. The saver file goes only once the tree has gone: while it
        // stands, the next run finds the saver installed and offers to finish.
        if (DeleteEmulatorPrograms(dataFolder)) DeleteFolderTree(dataFolder, L"*.*", true, false);
        if (!FolderStandsAt(dataFolder)) DeleteFileAt(saverPath);
        // Asked of the disk rather than of the two results: a saver file that
        // was already missing is no failure, a folder at the saver's path
        // (which a file deletion leaves) is one.
        incomplete = FileSizeAt(saverPath) != -1 || FolderStandsAt(dataFolder);
    }

    HideControl(UninstallButton);
    HideControl(UninstallingText);
    ShowControl(CloseButton);
    if (incomplete) {
        ShowControl(UninstallFailedText);
        ShowControl(UninstallFailedHintText);
    } else {
        ShowControl(UninstalledText);
    }
}
