// How the installer's window is found from outside: its title and its
// control numbers. The installer builds its window from these, the tests and
// the window benchmark look the window and its controls up by them, and
// scripts/run.sh reads the title from this file, so no copy can drift.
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
