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

int LauncherMain() {
    InitPlatform();
    ExamineDisplays();
    DpiScale = HorizontalDisplayScale();
    RegisterPictureDecoder();
    DriveRoot = ProfileDriveRoot();
    DataFolder = DataFolderOn(DriveRoot);
    PreviewHostText.clear();
    switch (ReadLauncherMode(NextCommandLineParameter)) {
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
