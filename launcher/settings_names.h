// How the settings window is found from outside: its title, its control
// numbers and what each control says. Settings mode builds the window from
// these and the tests look the window and its controls up and check their
// texts by them.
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

// What each control says; the picture says nothing.
inline constexpr const wchar_t* SettingsText(int control) {
    switch (control) {
    case VersionText:
        return L"v1.0.0";
    case CreditText:
        return L"Created by: Tidewright/Maren Oakhollow";
    case FamilyText:
        return L"Glimmerfolk";
    case YearsText:
        return L"1992 \u2013 2020";
    case SoundCheckBox:
        return L"Enable Sound";
    case SiteButton:
        return L"Lumenreach";
    }
    return L"";
}

// The one message settings mode shows, when the saver's settings file cannot
// be read or written.
inline constexpr wchar_t kMessageTitle[] = L"Information";
inline constexpr wchar_t kUnopenableFileText[] = L"Couldn't open the file!";
