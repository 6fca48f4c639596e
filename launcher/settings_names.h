// How the settings window is found from outside: its title and its control
// numbers. Settings mode builds the window from these and the tests look the
// window and its controls up by them.
#pragma once

inline constexpr wchar_t kSettingsTitle[] = L"Brimwater";

enum : int {
    TitleImage = 0,
    VersionText = 1,
    CreditText = 2,
    FamilyText = 3,
    YearsText = 4,
    SoundCheckBox = 5,
    SiteButton = 6,
};
