// Start-up: platform services, the self-check, the picture decoder, where the
// saver belongs and whether it is already there, and the display scale.
#include "installer.h"

#include "files.h"
#include "folders.h"
#include "integrity.h"
#include "platform.h"
#include "shellpaths.h"

std::wstring SaverFileName;
std::wstring SystemFolder;
uint8_t IsInstalled = 0;
double DpiScale = 0.0;
int32_t QuitRequested = 0;
int32_t LastEvent = 0;
int32_t PumpCounter = 0;

namespace {
// Listing number of the SysWOW64 test; that listing is never reused.
const int kSystemFolderListing = 0;
} // namespace

// The Windows folder is taken to be "Windows" on the profile's drive; the
// 32-bit system folder of 64-bit Windows wins when it exists.
std::wstring ChooseSystemFolder(const std::wstring& driveRoot) {
    const std::wstring wow64 = driveRoot + L"Windows\\SysWOW64\\";
    if (ExamineFolder(kSystemFolderListing, wow64, L"*.*")) return wow64;
    return driveRoot + L"Windows\\system32\\";
}

// Anything at the saver's path, even an empty file or a folder, counts.
uint8_t DecideInstalled(const std::wstring& saverPath) {
    return FileSizeAt(saverPath) == -1 ? 0 : 1;
}

// Without a drive root there is nowhere to look: SystemFolder stays empty,
// which the actions take as "write and delete nothing".
void DecidePaths(const std::wstring& driveRoot) {
    SystemFolder.clear();
    IsInstalled = 0;
    if (!IsDriveRoot(driveRoot)) return;
    SystemFolder = ChooseSystemFolder(driveRoot);
    IsInstalled = DecideInstalled(SaverPath());
}

std::wstring SaverPath() { return SystemFolder + SaverFileName; }
std::wstring DataFolder() { return DataFolderOn(ProfileDriveRoot()); }
std::wstring TempArchiveFolder() {
    const std::wstring folder = TemporaryFolder();
    return folder.empty() ? L".\\" : folder;
}

int InstallerMain() {
    // Before anything can load a DLL by name: the installer runs elevated,
    // often from a download folder where anyone may have left a DLL.
    RestrictDllSearchToSystemFolder();
    // The self-check reads the whole file, and the picture is decoded, each
    // on a thread of its own while the window is built hidden; the window
    // shows only once the check has passed.
    StartSelfCheck();
    InitPlatform();
    SaverFileName = L"Brimwater.scr";
    DecidePaths(ProfileDriveRoot());
    ExamineDisplays();
    DpiScale = HorizontalDisplayScale();
    StartBackgroundDecoding();
    const bool built = BuildWindow();
    if (!SelfCheckPassed()) {
        DiscardWindow(MainWindow);
        ShowDamagedInstallerMessage();
    } else if (built) {
        ShowOpenedWindow(MainWindow);
        RunEventLoop();
    }
    EndSequence();
    return 0;
}
