// The uninstall action: the saver file and the whole data folder go, and the
// window then says whether anything could not be removed.
#include "installer.h"

#include "files.h"
#include "folder_tree.h"
#include "platform.h"

void RunUninstallAction() {
    ShowControl(UninstallingText);
    SettlePause();

    const std::wstring saverPath = SaverPath();
    const std::wstring dataFolder = DataFolder(); // the profile's drive, looked up afresh
    // Both by handle, never through a link: what a link leads to is not ours.
    DeleteFileAt(saverPath);
    DeleteFolderTree(dataFolder, L"*.*", true, false);

    // Asked of the disk rather than of the two results: a saver file that was
    // already missing is no failure, a folder at the saver's path (which a
    // file deletion leaves) is one.
    const bool incomplete = FileSizeAt(saverPath) != -1 || FolderStandsAt(dataFolder);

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
