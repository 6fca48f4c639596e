// Start-up and dispatch of the screen saver by its switch.
#include "launcher.h"

#include "platform.h"
#include "shellpaths.h"

double DpiScale = 0.0;
std::wstring DriveRoot;
std::wstring DataFolder;
std::wstring ModeSwitch;
std::wstring PreviewHostText;

int LauncherMain() {
    InitPlatform();
    ExamineDisplays();
    DpiScale = HorizontalDisplayScale();
    RegisterPictureDecoder();
    DriveRoot = ProfileDriveRoot();
    DataFolder = DriveRoot + L"Quillmar\\";
    PreviewHostText.clear();
    ShutdownPictureService();
    TeardownPlatform();
    ExitProcess(0);
}
