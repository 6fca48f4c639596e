// The installer's one window: the picture across the top, then a strip with
// the credit, the status lines and the action button.
#include "installer.h"

#include "blocks.h"
#include "platform.h"
#include "system_functions.h"
#include "threads.h"

namespace {
const int kInnerWidth = 640, kInnerHeight = 405;
const int kPictureWidth = 640, kPictureHeight = 360;
// The strip below the picture, in logical units.
const int kButtonRight = 160, kButtonY = 370, kButtonWidth = 150, kButtonHeight = 25;
// The half width must stay half of the full width, or centred lines drift: in a 640-unit window a
// line runs from 320 - 100 = 220 to 420.
const int kTextHalfWidth = 100, kTextWidth = 200, kTextHeight = 20;
const int kNoticeX = 10, kNoticeY = 375;
// Two-line messages use the upper and lower rows, which meet exactly at 385 because a line is 20
// high. The middle row overlaps both, so its text has to be hidden before a pair is shown.
const int kUpperStatusY = 365, kMiddleStatusY = 375, kLowerStatusY = 385;

// Empty when the thread could not be started; the decoding has then already run on the caller's
// thread.
ScopedHandle g_decodingThread;

DWORD WINAPI DecodeBeside(void*) {
    // GDI+ is delay-loaded by bare name, which Windows 7 without the search
    // restriction would look for beside the installer first; loaded by full
    // path here, the delay loader finds it loaded. It decodes through
    // windowscodecs, which under Wine loads propsys by name from the
    // program's folder despite the restriction; both loaded by full path
    // first, neither is looked for there.
    LoadSystemLibrary(L"gdiplus.dll");
    LoadSystemLibrary(L"propsys.dll");
    LoadSystemLibrary(L"windowscodecs.dll");
    RegisterPictureDecoder();
    DecodeBackground();
    return 0;
}

void CreateHiddenText(int number, int y) {
    const int w = WindowInnerWidth(MainWindow);
    CreateTextControl(number, w / 2 - kTextHalfWidth, y, kTextWidth, kTextHeight,
                      InstallerText(number), true);
    HideControl(number);
}
} // namespace

// Needs DpiScale set first: at 1.5 the picture becomes 960 by 540 device pixels. A bitmap that
// already exists is kept, so a second call does not decode or scale again.
void DecodeBackground() {
    if (PictureBitmap(BackgroundPicture)) return;
    DecodePictureFromMemory(BackgroundPicture, BackgroundPngStart(), BackgroundPngBound());
    ResizePicture(BackgroundPicture, RoundTiesToEven(kPictureWidth * DpiScale),
                  RoundTiesToEven(kPictureHeight * DpiScale));
}

void StartBackgroundDecoding() {
    g_decodingThread = StartThread(DecodeBeside, nullptr);
    if (!g_decodingThread) DecodeBeside(nullptr);
}

bool BuildWindow() {
    const bool opened = OpenWindow(MainWindow, 0, 0, kInnerWidth, kInnerHeight, kInstallerTitle,
                                   WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    JoinThread(g_decodingThread);
    if (!opened) return false;

    DecodeBackground();
    CreatePictureControl(BackgroundImage, 0, 0, PictureWidth(BackgroundPicture),
                         PictureHeight(BackgroundPicture), PictureBitmap(BackgroundPicture));

    const int buttonX = WindowInnerWidth(MainWindow) - kButtonRight;
    const int action = IsInstalled == 0 ? InstallButton : UninstallButton;
    CreatePushButton(action, buttonX, kButtonY, kButtonWidth, kButtonHeight, InstallerText(action));
    CreatePushButton(CloseButton, buttonX, kButtonY, kButtonWidth, kButtonHeight,
                     InstallerText(CloseButton));
    HideControl(CloseButton);

    CreateTextControl(NoticeText, kNoticeX, kNoticeY, kTextWidth, kTextHeight,
                      InstallerText(NoticeText), false);

    CreateHiddenText(InstalledText, kUpperStatusY);
    CreateHiddenText(RerunHintText, kLowerStatusY);
    CreateHiddenText(UninstalledText, kMiddleStatusY);
    CreateHiddenText(InstallingText, kMiddleStatusY);
    CreateHiddenText(UninstallingText, kMiddleStatusY);
    CreateHiddenText(InstallFailedText, kUpperStatusY);
    CreateHiddenText(InstallFailedHintText, kLowerStatusY);
    CreateHiddenText(UninstallFailedText, kUpperStatusY);
    CreateHiddenText(UninstallFailedHintText, kLowerStatusY);
    return true;
}
