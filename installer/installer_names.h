// How the installer's window is found from outside: its title, its control
// numbers and what each control says. The installer builds its window from
// these, the tests and the benchmarks look the window and its controls up and
// check their texts by them, and scripts/run.sh reads the title from this
// file, so no copy can drift.
#pragma once

inline constexpr wchar_t kInstallerTitle[] = L"Brimwater v1.0.0 Installer & Uninstaller";

// Control numbers, which are also how a ControlEvent names its source.
enum : int {
    BackgroundImage = 0,
    InstallButton = 1,
    CloseButton = 2,
    NoticeText = 3,
    UninstallButton = 4,
    InstalledText = 5,
    RerunHintText = 6,
    UninstalledText = 7,
    InstallingText = 8,
    UninstallingText = 9,
    // Shown instead of the success texts when an action could not finish.
    InstallFailedText = 10,
    InstallFailedHintText = 11,
    UninstallFailedText = 12,
    UninstallFailedHintText = 13,
};

// What each control says; the picture says nothing.
inline constexpr const wchar_t* InstallerText(int control) {
    switch (control) {
    case InstallButton:
        return L"Install Screen Saver";
    case CloseButton:
        return L"Close Installer";
    case NoticeText:
        return L"\u00A9 1992 Tidewright Software";
    case UninstallButton:
        return L"Uninstall Screen Saver";
    case InstalledText:
        return L"Screen Saver Installed!";
    case RerunHintText:
        return L"Run this installer again to uninstall.";
    case UninstalledText:
        return L"Screen Saver Uninstalled!";
    case InstallingText:
        return L"Installing Screen Saver...";
    case UninstallingText:
        return L"Uninstalling Screen Saver...";
    case InstallFailedText:
        return L"Installation failed!";
    case InstallFailedHintText:
        return L"Some files could not be written.";
    case UninstallFailedText:
        return L"Uninstall incomplete!";
    case UninstallFailedHintText:
        return L"Some files could not be removed.";
    }
    return L"";
}

// The message box shown instead of the window when the file is damaged; it
// carries the window's title.
inline constexpr wchar_t kDamagedText[] = L"This installer is damaged. Please download it again.";
