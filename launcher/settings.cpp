// Settings mode: the small window with the sound switch. The launcher keeps
// no settings of its own; the check box edits the emulated saver's settings
// file in place on every click.
#include "launcher.h"
#include "settings.h"
#include "settings_names.h"

#include "files.h"
#include "maker_page.h"
#include "pictures.h"
#include "platform.h"
#include "shellpaths.h"

#include <shellapi.h>

namespace {
enum : int { SettingsWindow = 1, TitlePicture = 1, SettingsFile = 0 };

const int kInnerWidth = 250, kInnerHeight = 323;
const int kTitleSide = 128, kTitleY = 20;
const int kTextY = 158, kTextStep = 20, kTextHeight = 20;
const int kCheckBoxY = 248, kCheckBoxWidth = 90, kCheckBoxHeight = 20;
const int kButtonY = 283, kButtonWidth = 150, kButtonHeight = 25;

const wchar_t kSoundOn[] = L"Sounds=1";
const wchar_t kSoundOff[] = L"Sounds=0";
// One byte more than a sound line: a longer line, however long, is kept
// only that far and still differs from both.
const size_t kSoundLineKeep = sizeof("Sounds=1");

std::wstring ReadSettingsLine() { return ReadFileLine(SettingsFile, kSoundLineKeep); }

// Opens the settings file as SettingsFile when it is a plain file at that very
// path (never through a link, never created) and within the limit.
bool OpenSettingsFile(const std::wstring& path, bool forWriting) {
    if (!(forWriting ? OpenFileForReadingAndWriting : OpenFileForReading)(SettingsFile, path))
        return false;
    const int64_t size = OpenFileSize(SettingsFile);
    if (size >= 0 && size <= kSettingsFileLimit) return true;
    CloseFile(SettingsFile);
    return false;
}

// The message box belongs to our window when ours is in front; it then
// disables that window until it is closed.
HWND OwnForegroundWindow() {
    HWND front = GetForegroundWindow();
    DWORD process = 0;
    if (front) GetWindowThreadProcessId(front, &process);
    return process == GetCurrentProcessId() ? front : nullptr;
}

void ReportUnopenableFile() {
    MessageBoxW(OwnForegroundWindow(), kUnopenableFileText, kMessageTitle, MB_OK);
}

void CreateCentredLine(int number) {
    CreateTextControl(number, 0, kTextY + (number - VersionText) * kTextStep,
                      WindowInnerWidth(SettingsWindow), kTextHeight, SettingsText(number), true);
}

void ShowSoundSetting() {
    SoundSetting setting = SoundSetting::NoSoundLine;
    if (DataFolder.empty() || !ReadSoundSetting(SaverIniPath(DataFolder), &setting)) {
        ReportUnopenableFile();
        return;
    }
    if (setting != SoundSetting::NoSoundLine)
        SetCheckBoxState(SoundCheckBox, setting == SoundSetting::On);
}

bool BuildSettingsWindow() {
    if (!OpenWindow(SettingsWindow, 0, 0, kInnerWidth, kInnerHeight, kSettingsTitle,
                    WS_CAPTION | WS_SYSMENU))
        return false;
    // Shown before its controls exist: the message about an unreadable
    // settings file, raised while they are built, then stands over it.
    ShowOpenedWindow(SettingsWindow);

    DecodePictureFromMemory(TitlePicture, TitlePng, TitlePngBound());
    const int side = RoundTiesToEven(kTitleSide * DpiScale);
    ResizePicture(TitlePicture, side, side);
    const double logicalWidth = PictureWidth(TitlePicture) / DpiScale;
    CreatePictureControl(
        TitleImage, RoundTiesToEven((WindowInnerWidth(SettingsWindow) - logicalWidth) / 2), kTitleY,
        PictureWidth(TitlePicture), PictureHeight(TitlePicture), PictureBitmap(TitlePicture));

    CreateCentredLine(VersionText);
    CreateCentredLine(CreditText);
    CreateCentredLine(FamilyText);
    CreateCentredLine(YearsText);

    CreateCheckBox(SoundCheckBox, (WindowInnerWidth(SettingsWindow) - kCheckBoxWidth) / 2,
                   kCheckBoxY, kCheckBoxWidth, kCheckBoxHeight, SettingsText(SoundCheckBox));
    ShowSoundSetting();

    CreatePushButton(SiteButton, (WindowInnerWidth(SettingsWindow) - kButtonWidth) / 2, kButtonY,
                     kButtonWidth, kButtonHeight, SettingsText(SiteButton), true);
    return true;
}

void OpenMakerPage() {
    ShellExecuteW(nullptr, L"open", BRIMWATER_MAKER_PAGE, L"", L"", SW_SHOWNORMAL);
}
} // namespace

std::wstring SaverIniPath(const std::wstring& dataFolder) {
    return dataFolder + L"WINDOWS\\PLOVERIX.INI";
}

bool ReadSoundSetting(const std::wstring& path, SoundSetting* setting) {
    if (!OpenSettingsFile(path, false)) return false;
    while (!IsEndOfFile(SettingsFile)) {
        const std::wstring line = ReadSettingsLine();
        if (line == kSoundOn) *setting = SoundSetting::On;
        if (line == kSoundOff) *setting = SoundSetting::Off;
    }
    CloseFile(SettingsFile);
    return true;
}

// The eight characters go back over the line just read, from its first
// byte, so any line end (CR LF, LF, CR or none at all) stays as it was.
// Reading then resumes right after them: the line end reads as an empty
// line, which matches nothing.
bool FlipSoundLines(const std::wstring& path) {
    if (!OpenSettingsFile(path, true)) return false;
    while (!IsEndOfFile(SettingsFile)) {
        const std::wstring line = ReadSettingsLine();
        const wchar_t* replacement = line == kSoundOn    ? kSoundOff
                                     : line == kSoundOff ? kSoundOn
                                                         : nullptr;
        if (!replacement) continue;
        // Never write the eight characters anywhere but where the line began.
        if (SetFilePosition(SettingsFile, LineStartPosition(SettingsFile)))
            WriteFileText(SettingsFile, replacement);
    }
    CloseFile(SettingsFile);
    return true;
}

void RunSettingsMode() {
    // Empty without a drive root: then no file is opened, and the message says so.
    DataFolder = DataFolderOn(ProfileDriveRoot());
    if (!BuildSettingsWindow()) return;
    for (;;) {
        const int event = WaitForEvent();
        if (event == ControlEvent) {
            if (EventControl() == SiteButton) OpenMakerPage();
            if (EventControl() == SoundCheckBox &&
                (DataFolder.empty() || !FlipSoundLines(SaverIniPath(DataFolder))))
                ReportUnopenableFile();
        }
        if (event == CloseEvent) break;
    }
    FreePicture(TitlePicture);
}
