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
#include <vector>

namespace {
enum : int { SettingsWindow = 1, TitlePicture = 1, SettingsFile = 0 };

const int kInnerWidth = 250, kInnerHeight = 323;
const int kTitleSide = 128, kTitleY = 20;
const int kTextY = 158, kTextStep = 20, kTextHeight = 20;
const int kCheckBoxY = 248, kCheckBoxWidth = 90, kCheckBoxHeight = 20;
const int kButtonY = 283, kButtonWidth = 150, kButtonHeight = 25;

// Read through a buffer of 4096 bytes: 17 reads cover a file at the bound.
const uint16_t kReadPiece = 4096;

int ReadSettingsPiece(void*, char* into, uint16_t count) {
    uint32_t got = 0;
    return ReadFileData(SettingsFile, into, count, &got) ? int(got) : -1;
}

// Opens the settings file as SettingsFile when it is a plain file at that very
// path (never through a link, never created).
bool OpenSettingsFile(const std::wstring& path, bool forWriting) {
    if (!(forWriting ? OpenFileForReadingAndWriting : OpenFileForReading)(SettingsFile, path))
        return false;
    if (SettingsFileOpenedHook) SettingsFileOpenedHook(OpenFileHandle(SettingsFile));
    return true;
}

// Reads the open SettingsFile to its end by the shared rule.
int ScanSettingsFile(SoundScan* scan) {
    char piece[kReadPiece];
    return SoundScanRead(scan, ReadSettingsPiece, nullptr, piece, kReadPiece);
}

SoundSetting SettingOf(int sound) {
    return sound == SOUND_ON    ? SoundSetting::On
           : sound == SOUND_OFF ? SoundSetting::Off
                                : SoundSetting::NoSoundLine;
}

struct SoundLine {
    uint32_t start;
    int sound;
};

void NoteSoundLine(void* lines, uint32_t start, int sound) {
    static_cast<std::vector<SoundLine>*>(lines)->push_back({start, sound});
}

const char* SoundLineText(bool on) { return on ? "Sounds=1" : "Sounds=0"; }
const uint32_t kSoundLineLength = 8;

// The eight characters go back over each sound line, from its first byte, so
// any line end (CR LF, LF, CR or none at all) stays as it was.
bool InvertSoundLines(const std::vector<SoundLine>& lines) {
    for (const SoundLine& line : lines)
        if (!SetFilePosition(SettingsFile, line.start) ||
            !WriteFileData(SettingsFile, SoundLineText(line.sound != SOUND_ON), kSoundLineLength))
            return false;
    return true;
}

// A line of its own after the file's last byte, as long as the file stays
// within the bound that both readers keep.
bool AppendSoundLine(const SoundScan& scan, bool on) {
    const std::string line =
        std::string(SoundScanEndsLine(&scan) ? "" : "\r\n") + SoundLineText(on) + "\r\n";
    return scan.bytes + line.size() <= SETTINGS_FILE_BOUND &&
           SetFilePosition(SettingsFile, scan.bytes) &&
           WriteFileData(SettingsFile, line.data(), uint32_t(line.size()));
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

// What the file says. One that cannot be read plays nothing, so it says
// nothing either.
bool ReadSettingsFile(SoundSetting* setting) {
    *setting = SoundSetting::NoSoundLine;
    return !DataFolder.empty() && ReadSoundSetting(SaverIniPath(DataFolder), setting);
}

void ShowSoundSetting(SoundSetting setting) {
    SetCheckBoxState(SoundCheckBox, setting == SoundSetting::On);
}

void ShowFileSoundSetting() {
    SoundSetting setting;
    if (!ReadSettingsFile(&setting)) ReportUnopenableFile();
    ShowSoundSetting(setting);
}

// The system has just toggled the box. The file follows, and the box then
// shows what the file says, whether or not it could be written: never a
// sound the saver will not play.
void SwitchSound() {
    SoundSetting now;
    if (!DataFolder.empty() &&
        FlipSoundLines(SaverIniPath(DataFolder), CheckBoxIsChecked(SoundCheckBox), &now)) {
        ShowSoundSetting(now);
        return;
    }
    ReadSettingsFile(&now);
    ShowSoundSetting(now);
    ReportUnopenableFile();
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
    ShowFileSoundSetting();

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

void (*SettingsFileOpenedHook)(void* handle) = nullptr;

bool ReadSoundSetting(const std::wstring& path, SoundSetting* setting) {
    if (!OpenSettingsFile(path, false)) return false;
    SoundScan scan;
    SoundScanStart(&scan);
    const int sound = ScanSettingsFile(&scan);
    CloseFile(SettingsFile);
    if (sound == SOUND_REFUSED) return false;
    *setting = SettingOf(sound);
    return true;
}

// Every sound line is found before anything is written, so a file that turns
// out to be over the bound is left as it was.
bool FlipSoundLines(const std::wstring& path, bool soundIfNone, SoundSetting* now) {
    if (!OpenSettingsFile(path, true)) return false;
    std::vector<SoundLine> lines;
    SoundScan scan;
    SoundScanStart(&scan);
    scan.found = NoteSoundLine;
    scan.context = &lines;
    const int sound = ScanSettingsFile(&scan);
    bool written = false;
    if (sound != SOUND_REFUSED)
        written = lines.empty() ? AppendSoundLine(scan, soundIfNone) : InvertSoundLines(lines);
    // Only once the close has written everything out is the change made.
    written = CloseFile(SettingsFile) && written;
    if (written)
        *now = lines.empty()       ? (soundIfNone ? SoundSetting::On : SoundSetting::Off)
               : sound == SOUND_ON ? SoundSetting::Off
                                   : SoundSetting::On;
    return written;
}

void RunSettingsMode() {
    // Empty without a drive root: then no file is opened, and the message says so.
    DataFolder = DataFolderOn(ProfileDriveRoot());
    if (!BuildSettingsWindow()) return;
    for (;;) {
        const int event = WaitForEvent();
        if (event == ControlEvent) {
            if (EventControl() == SiteButton) OpenMakerPage();
            if (EventControl() == SoundCheckBox) SwitchSound();
        }
        if (event == CloseEvent) break;
    }
    FreePicture(TitlePicture);
}
