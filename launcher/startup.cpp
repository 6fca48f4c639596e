// Start-up and dispatch of the screen saver by its switch.
#include "launcher.h"

#include "cmdline.h"
#include "platform.h"
#include "shellpaths.h"

double DpiScale = 0.0;
std::wstring DriveRoot;
std::wstring DataFolder;
std::wstring ModeSwitch;
std::wstring PreviewHostText;

LauncherMode ChooseMode(const std::wstring& modeSwitch) {
    if (modeSwitch == L"/p") return PreviewMode;
    if (modeSwitch == L"/c") return SettingsMode;
    if (modeSwitch == L"/s") return RunMode;
    return NoMode;
}

LauncherMode ReadLauncherMode(const std::function<std::wstring()>& nextParameter) {
    ModeSwitch = NormaliseSwitch(nextParameter());
    LauncherMode mode = ChooseMode(ModeSwitch);
    if (mode == PreviewMode) PreviewHostText = nextParameter();
    return mode;
}

void EndSequence() {
    ShutdownPictureService();
    TeardownPlatform();
    ExitProcess(0);
}

// The window, display and picture services, and GDI+ with them, for the
// modes that show something. Run mode and no mode never start them: they
// cost most of a run-mode start, and the end sequence releases only what was
// started.
namespace {
void StartDrawingServices() {
    InitPlatform(); // examines the displays too
    DpiScale = HorizontalDisplayScale();
    RegisterPictureDecoder();
}
} // namespace

int LauncherMain() {
    PreviewHostText.clear();
    const LauncherMode mode = ReadLauncherMode(NextCommandLineParameter);
    if (mode == PreviewMode || mode == SettingsMode) StartDrawingServices();
    DriveRoot = ProfileDriveRoot();
    DataFolder = DataFolderOn(DriveRoot); // empty without a drive root
    switch (mode) {
    case PreviewMode:
        RunPreviewMode();
        break;
    case SettingsMode:
        RunSettingsMode();
        break;
    case RunMode:
        RunEmulator();
        break;
    case NoMode:
        break;
    }
    EndSequence();
}
