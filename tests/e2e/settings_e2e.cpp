// The real launcher in settings mode ("/c") under Wine, read back from
// outside: the window at two DPIs, the sound switch driven by mouse and
// keyboard against C:\Quillmar\WINDOWS\PLOVERIX.INI, the messages when that
// file cannot be opened, the site button and closing.
#include "clean_prefix_test.h"
#include "scope_exit.h"
#include "e2e.h"
#include "maker_page.h"
#include "temp_folder.h"
#include "sound_line.h"
#include "unix_side.h"

#include <gtest/gtest.h>

#include <functional>

#include <set>
#include <string>
#include <vector>

namespace {
// Upper limits in milliseconds for the polling waits, which end as soon as their condition holds.
const DWORD kStartTimeout = 20000, kExitTimeout = 10000, kStepTimeout = 5000;

std::wstring IniPath() { return PrefixDataFolder() + L"WINDOWS\\PLOVERIX.INI"; }

// Empty when the variable gives no path, so a test that depends on the content checks it first.
std::string Shipped() {
    const std::wstring path = ArtefactPath("BRIMWATER_SHIPPED_INI");
    return path.empty() ? std::string() : ReadBytes(path);
}

// The pattern takes in the line ends on both sides, so it matches the complete line. Offset 9 is
// the digit: two bytes of line end and seven of "Sounds=". Text without that line comes back
// unchanged.
std::string SoundOff(std::string text) {
    const size_t at = text.find("\r\nSounds=1\r\n");
    if (at != std::string::npos) text[at + 9] = '0';
    return text;
}

bool PutIni(const std::string& bytes) {
    // CreateDirectoryW makes one level at a time, so the parent comes first. The results are
    // ignored because the folders may already exist; a real failure shows when the file is
    // written.
    CreateDirectoryW(PrefixDataFolder().c_str(), nullptr);
    CreateDirectoryW((PrefixDataFolder() + L"WINDOWS").c_str(), nullptr);
    return WriteBytes(IniPath(), bytes);
}

LRESULT HitTest(HWND window, int x, int y) {
    // Stays HTNOWHERE if the window does not answer within two seconds, so a hung launcher cannot
    // hang the test.
    DWORD_PTR hit = HTNOWHERE;
    SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 2000, &hit);
    return LRESULT(hit);
}

// The hit-test codes met along the middle of the caption.
std::set<LRESULT> CaptionHits(HWND window, POINT* closeBox) {
    const RECT frame = WindowRect(window);
    const int y = CaptionMiddle(window).y;
    std::set<LRESULT> hits;
    // Asks the window about each pixel across its width without moving the mouse, so a box on the
    // caption is found wherever the theme puts it.
    for (int x = frame.left; x < frame.right; ++x) {
        const LRESULT hit = HitTest(window, x, y);
        // Taken at the first close hit from the left, before that hit is recorded below. Four
        // pixels further in, the point lies inside the box and not on its edge. With no close box,
        // the caller's value is left as it was.
        if (hit == HTCLOSE && !hits.count(HTCLOSE)) *closeBox = {x + 4, y};
        hits.insert(hit);
    }
    return hits;
}

void Screenshot(const std::wstring& name) {
    const std::wstring folder = ScreenshotFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(SaveScreenshot(folder + name + L".png")) << "screenshot";
}

// The message carries no pointers, so it works across processes as it is.
bool IsChecked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// A message box of the process: a dialog-class window with that title.
HWND FindMessageBox(DWORD processId) {
    HWND box = FindTopWindow(processId, kMessageTitle);
    wchar_t name[64] = {};
    if (box) GetClassNameW(box, name, 64);
    // Its controls exist once it is shown.
    return box && std::wstring(name) == L"#32770" && IsWindowVisible(box) ? box : nullptr;
}

class SettingsTest : public CleanPrefixTest {
  protected:
    // Starts the launcher in settings mode and waits for its window.
    void Start(int dpi = 96) {
        // Set before the launch, so that the new process lays out its window for this DPI.
        SetPrefixDpi(dpi);
        const std::wstring exe = ArtefactPath("BRIMWATER_LAUNCHER");
        ASSERT_FALSE(exe.empty());
        ASSERT_TRUE(StartProgram(exe, L"/c", process));
        window = WaitForTopWindow(process.id, kSettingsTitle, kStartTimeout);
        ASSERT_NE(window, nullptr) << "no settings window";
    }

    // The site button is created last: once it exists the window is built.
    void WaitBuilt() {
        ASSERT_TRUE(WaitUntil([&] { return Control(SiteButton) != nullptr; }, kStartTimeout))
            << "the window was never completed";
        Sleep(200); // let it paint
    }

    HWND Control(int id) {
        // Lists the children anew on each call, so it can be polled while the window is still
        // being built. The handle is copied out before the list goes away; null means that there
        // is no such control yet.
        const auto children = ListChildren(window);
        const ChildInfo* child = FindChild(children, id);
        return child ? child->hwnd : nullptr;
    }

    void ClickControl(int id) {
        HWND control = Control(id);
        ASSERT_NE(control, nullptr);
        RECT r;
        GetWindowRect(control, &r);
        // The click is real mouse input and lands on whatever is on top at that point of the
        // screen, so the window is brought forward first.
        SetForegroundWindow(window);
        ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    // The one message this mode shows: checks it and presses its OK.
    void ExpectMessageAndDismiss(const char* when) {
        SCOPED_TRACE(when);
        HWND box = nullptr;
        ASSERT_TRUE(
            WaitUntil([&] { return (box = FindMessageBox(process.id)) != nullptr; }, kStepTimeout))
            << "no message box";
        bool hasText = false;
        std::vector<int> buttons;
        for (const auto& child : ListChildren(box)) {
            if (!child.visible) continue;
            hasText = hasText || child.text == kUnopenableFileText;
            if (child.className == L"Button") buttons.push_back(child.id);
            if (child.className == L"Static" && (child.style & SS_TYPEMASK) == SS_ICON) {
                EXPECT_EQ(SendMessageW(child.hwnd, STM_GETICON, 0, 0), 0)
                    << "the box shows an icon";
            }
        }
        EXPECT_TRUE(hasText) << "wrong text";
        EXPECT_EQ(buttons, std::vector<int>{IDOK}) << "OK must be the only button";
        EXPECT_EQ(GetWindow(box, GW_OWNER), window) << "not owned by the settings window";
        EXPECT_FALSE(IsWindowEnabled(window)) << "the settings window stays usable";
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(
            WaitUntil([&] { return !IsWindow(box) && IsWindowEnabled(window); }, kStepTimeout))
            << "the box did not go";
    }

    void ExpectNoMessage(const char* when) {
        // The absence of something cannot be polled for, so the message gets a fixed half second
        // in which to appear.
        Sleep(500);
        EXPECT_EQ(FindMessageBox(process.id), nullptr) << when;
    }

    bool IniBecomes(const std::string& bytes) {
        // The launcher handles the input in its own time, so the file is read again until it
        // equals bytes exactly, line ends included.
        return WaitUntil([&] { return ReadBytes(IniPath()) == bytes; }, kStepTimeout);
    }

    HWND window = nullptr;
};

// What a user can measure, per DPI, in device pixels.
struct DpiCase {
    int dpi;
    SIZE client;
    // Rectangles are left, top, right, bottom within the client area.
    RECT picture;
    RECT texts[4];
    RECT checkBox, button;
};
// 144 DPI is 1.5 times 96, with halves rounded up: the client height 323 gives 484.5, so 485.
// Position and size are rounded separately: the button's top 283 becomes 425 and its height 25
// becomes 38, so its bottom is 463, where scaling 308 directly would give 462.
const DpiCase kDpiCases[] = {
    {96,
     {250, 323},
     {61, 20, 189, 148},
     {{0, 158, 250, 178}, {0, 178, 250, 198}, {0, 198, 250, 218}, {0, 218, 250, 238}},
     {80, 248, 170, 268},
     {50, 283, 200, 308}},
    {144,
     {375, 485},
     {92, 30, 284, 222},
     {{0, 237, 375, 267}, {0, 267, 375, 297}, {0, 297, 375, 327}, {0, 327, 375, 357}},
     {120, 372, 255, 402},
     {75, 425, 300, 463}},
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of DpiCase. It makes
// failures name the DPI instead of dumping bytes.
void PrintTo(const DpiCase& d, std::ostream* out) { *out << d.dpi << " DPI"; }

class SettingsLayout : public SettingsTest, public ::testing::WithParamInterface<DpiCase> {};

TEST_P(SettingsLayout, WindowAndControlsSitWhereTheyShould) {
    const DpiCase& d = GetParam();
    ASSERT_TRUE(PutIni(Shipped()));
    ASSERT_NO_FATAL_FAILURE(Start(d.dpi));
    ASSERT_NO_FATAL_FAILURE(WaitBuilt());
    Screenshot(L"settings-" + std::to_wstring(d.dpi));

    const SIZE client = ClientSize(window);
    EXPECT_EQ(client.cx, d.client.cx);
    EXPECT_EQ(client.cy, d.client.cy);
    RECT frame;
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left)) / 2);
    EXPECT_EQ(frame.top, (GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top)) / 2);
    const DWORD style = DWORD(GetWindowLongW(window, GWL_STYLE));
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), DWORD(WS_CAPTION | WS_SYSMENU));
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
    EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);

    const auto children = ListChildren(window);
    std::vector<int> order;
    for (const auto& child : children)
        order.push_back(child.id);
    EXPECT_EQ(order, (std::vector<int>{TitleImage, VersionText, CreditText, FamilyText, YearsText,
                                       SoundCheckBox, SiteButton}))
        << "controls missing, extra or out of creation order";

    const struct {
        int id;
        const wchar_t* className;
        DWORD styles;
        RECT rect;
    } expected[] = {
        {TitleImage, L"Static", WS_CHILD | WS_VISIBLE | SS_NOTIFY, d.picture},
        {VersionText, L"Static", WS_GROUP | SS_NOPREFIX | SS_CENTER, d.texts[0]},
        {CreditText, L"Static", WS_GROUP | SS_NOPREFIX | SS_CENTER, d.texts[1]},
        {FamilyText, L"Static", WS_GROUP | SS_NOPREFIX | SS_CENTER, d.texts[2]},
        {YearsText, L"Static", WS_GROUP | SS_NOPREFIX | SS_CENTER, d.texts[3]},
        {SoundCheckBox, L"Button", WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX | BS_CENTER, d.checkBox},
        {SiteButton, L"Button", WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, d.button},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE("control " + std::to_string(e.id));
        const ChildInfo* child = FindChild(children, e.id);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->className, e.className);
        EXPECT_EQ(child->style & e.styles, e.styles);
        EXPECT_TRUE(child->visible);
        if (e.className == std::wstring(L"Button")) {
            EXPECT_EQ(child->style & BS_TYPEMASK, e.styles & BS_TYPEMASK);
        }
        EXPECT_EQ(child->text, SettingsText(e.id));
        EXPECT_TRUE(SameRect(child->rect, e.rect))
            << Describe(child->rect) << " instead of " << Describe(e.rect);
    }

    EXPECT_TRUE(IsChecked(Control(SoundCheckBox))) << "the shipped file has sound on";
}

// Each text fits one line of the window, measured with the controls' font
// (the message font) at 96 DPI.
TEST_F(SettingsTest, EveryTextFitsOneLine) {
    ASSERT_TRUE(PutIni(Shipped()));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(WaitBuilt());
    NONCLIENTMETRICSW metrics = {};
    // Windows tells versions of this structure apart by its size, so the call fails if it is not
    // filled in.
    metrics.cbSize = sizeof(metrics);
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    for (const auto& child : ListChildren(window)) {
        // The picture is a Static control too, but has no text to measure.
        if (child.className != L"Static" || child.text.empty()) continue;
        RECT needed = {0, 0, 0, 0};
        // DT_CALCRECT draws nothing and widens needed to fit the text. DT_NOPREFIX matches the
        // controls' SS_NOPREFIX, under which an ampersand is an ordinary character.
        DrawTextW(dc, child.text.c_str(), -1, &needed, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
        EXPECT_LE(needed.right, child.rect.right - child.rect.left)
            << "too wide for one line: " << child.text;
    }
    // A font must not be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
}

INSTANTIATE_TEST_SUITE_P(Dpi, SettingsLayout, ::testing::ValuesIn(kDpiCases),
                         [](const ::testing::TestParamInfo<DpiCase>& info) {
                             // Names the runs Dpi96 and Dpi144 instead of numbering them.
                             return "Dpi" + std::to_string(info.param.dpi);
                         });

TEST_F(SettingsTest, ClicksAndTheSpaceBarFlipTheFileAndTabVisitsBothStops) {
    const std::string shipped = Shipped();
    // Without a sound line to flip, both texts would be equal and the file checks below would pass
    // with nothing happening.
    ASSERT_NE(SoundOff(shipped), shipped);
    ASSERT_TRUE(PutIni(shipped));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(WaitBuilt());
    HWND box = Control(SoundCheckBox), site = Control(SiteButton);
    ASSERT_TRUE(IsChecked(box));

    PressKey(window, VK_TAB);
    EXPECT_EQ(WaitForFocus(window, box, kStepTimeout), box)
        << "Tab from nowhere goes to the first stop";
    PressKey(window, VK_SPACE);
    EXPECT_TRUE(IniBecomes(SoundOff(shipped))) << "space bar";
    EXPECT_FALSE(IsChecked(box));

    ClickControl(SoundCheckBox);
    EXPECT_TRUE(IniBecomes(shipped)) << "click";
    EXPECT_TRUE(IsChecked(box));

    // The click above left the focus on the check box. With two stops, Tab goes to the button and
    // then wraps round to the box, and Shift+Tab takes the same two steps backwards.
    const struct {
        bool shift;
        HWND focus;
    } steps[] = {{false, site}, {false, box}, {true, site}, {true, box}};
    for (const auto& step : steps) {
        PressKey(window, VK_TAB, step.shift);
        EXPECT_EQ(WaitForFocus(window, step.focus, kStepTimeout), step.focus)
            << (step.shift ? "Shift+Tab" : "Tab");
    }
    EXPECT_EQ(ReadBytes(IniPath()), shipped) << "moving the focus changed the file";
}

// Only the preview draws with Direct3D; the settings window never loads it.
TEST_F(SettingsTest, Direct3dIsNotLoaded) {
    ASSERT_TRUE(PutIni(Shipped()));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(WaitBuilt());
    EXPECT_TRUE(HasModuleLoaded(process, L"user32.dll")) << "the modules cannot be listed";
    EXPECT_FALSE(HasModuleLoaded(process, L"d3d9.dll"));
}

TEST_F(SettingsTest, TheLastSoundLineDecidesTheStartState) {
    // The first line says on and the last says off, so an unmarked box shows that the last one
    // counts.
    ASSERT_TRUE(PutIni("Sounds=1\nWaves=1\nSounds=0"));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(WaitBuilt());
    EXPECT_FALSE(IsChecked(Control(SoundCheckBox)));
    ClickControl(SoundCheckBox);
    // Each sound line is inverted on its own, not set to the new state of the box: the first goes
    // from 1 to 0, the last from 0 to 1, and the Waves line between them stays.
    EXPECT_TRUE(IniBecomes("Sounds=0\nWaves=1\nSounds=1")) << "LF only, no final line end";
    EXPECT_TRUE(IsChecked(Control(SoundCheckBox)));
}

TEST_F(SettingsTest, TheWindowMovesButCannotBeResizedAndItsCloseBoxEndsTheProcess) {
    ASSERT_TRUE(PutIni(Shipped()));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(WaitBuilt());
    POINT closeBox = {-1, -1};
    const std::set<LRESULT> hits = CaptionHits(window, &closeBox);
    EXPECT_TRUE(hits.count(HTCLOSE)) << "no close box";
    EXPECT_FALSE(hits.count(HTMINBUTTON)) << "minimise box";
    EXPECT_FALSE(hits.count(HTMAXBUTTON)) << "maximise box";

    const RECT before = WindowRect(window);
    // The right and bottom of a window rectangle lie just outside it, so the outermost pixels are
    // one less.
    for (const POINT& edge : {POINT{before.right - 1, before.bottom - 1},
                              POINT{before.right - 1, (before.top + before.bottom) / 2},
                              POINT{(before.left + before.right) / 2, before.bottom - 1}}) {
        const LRESULT hit = HitTest(window, edge.x, edge.y);
        // The codes from HTSIZEFIRST to HTSIZELAST cover the sizing edges and corners.
        EXPECT_TRUE(hit < HTSIZEFIRST || hit > HTSIZELAST) << "a sizing edge: " << hit;
    }
    DragMouse({before.right - 1, before.bottom - 1}, {before.right + 40, before.bottom + 30});
    // The caption drag is queued after the corner's: once the window has
    // moved, the corner drag has been handled.
    const RECT after = DragCaptionBy(window, -50, 40, kStepTimeout);
    EXPECT_TRUE(after.left == before.left - 50 && after.top == before.top + 40)
        << "the caption drag did not move it just so (or the corner drag moved it): "
        << Describe(before) << " became " << Describe(after);
    EXPECT_EQ(after.right - after.left, before.right - before.left) << "the corner drag resized it";
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top) << "the corner drag resized it";

    // The window has moved since the first scan, so the old position of the close box is out of
    // date.
    ASSERT_TRUE(CaptionHits(window, &closeBox).count(HTCLOSE));
    ClickAt(closeBox.x, closeBox.y);
    // A value the launcher would not return by chance, so the 0 below has to come from the
    // process.
    DWORD code = 1234;
    ASSERT_TRUE(WaitForExit(process, kExitTimeout, &code)) << "still running after the close box";
    EXPECT_EQ(code, 0u);
}

TEST_F(SettingsTest, AMissingDataFolderIsReportedAtStartAndOnEveryClick) {
    ASSERT_NO_FATAL_FAILURE(Start());
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return FindMessageBox(process.id) != nullptr; }, kStartTimeout));
    EXPECT_NE(Control(SoundCheckBox), nullptr) << "the check box comes before the message";
    EXPECT_EQ(Control(SiteButton), nullptr) << "the site button comes after the message";
    ASSERT_NO_FATAL_FAILURE(ExpectMessageAndDismiss("at start"));
    ASSERT_NO_FATAL_FAILURE(WaitBuilt());
    box = Control(SoundCheckBox);
    EXPECT_FALSE(IsChecked(box));

    // With no file there is no sound to show: the box goes back each time.
    for (const char* click : {"first click", "second click"}) {
        ClickControl(SoundCheckBox);
        ASSERT_NO_FATAL_FAILURE(ExpectMessageAndDismiss(click));
        EXPECT_FALSE(IsChecked(box)) << click;
    }
    EXPECT_EQ(GetFileAttributesW(PrefixDataFolder().c_str()), INVALID_FILE_ATTRIBUTES)
        << "the data folder appeared";
}

TEST_F(SettingsTest, AMissingFileIsReportedAtStartAndOnEveryClickAndNeverCreated) {
    ASSERT_TRUE(PutIni(""));
    ASSERT_TRUE(DeleteFileW(IniPath().c_str()));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(ExpectMessageAndDismiss("at start"));
    ASSERT_NO_FATAL_FAILURE(WaitBuilt());
    ClickControl(SoundCheckBox);
    ASSERT_NO_FATAL_FAILURE(ExpectMessageAndDismiss("click"));
    EXPECT_FALSE(IsChecked(Control(SoundCheckBox))) << "the box shows a sound no file holds";
    EXPECT_EQ(GetFileAttributesW(IniPath().c_str()), INVALID_FILE_ATTRIBUTES)
        << "the click created the file";
}

// Users may write the settings file's folder: a file too large to be a
// settings file (here a sparse one of 50 GB, which would keep the window
// busy for many seconds), or a link to another user's file, is reported as
// unopenable and left as it is.
TEST_F(SettingsTest, AHugeFileOrALinkIsReportedAtStartAndOnEveryClickAndNothingChanges) {
    TempFolder other(L"settingsother");
    const std::wstring outside = other.path + L"OTHER.INI";
    const std::string outsideBytes = "[Other]\r\nSounds=1\r\n";
    const int64_t huge = int64_t(50) << 30;
    const struct {
        const char* what;
        std::function<bool()> plant;
        std::function<void()> check;
    } cases[] = {
        {"sparse file of 50 GB",
         [&] { return PutIni("") && WriteWithHole(IniPath(), "", huge, "\r\nSounds=1\r\n"); },
         [&] {
             WIN32_FILE_ATTRIBUTE_DATA data = {};
             ASSERT_TRUE(GetFileAttributesExW(IniPath().c_str(), GetFileExInfoStandard, &data));
             EXPECT_EQ((int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow, huge + 12);
         }},
        {"file link to another file",
         [&] {
             return PutIni("") && DeleteFileW(IniPath().c_str()) &&
                    WriteBytes(outside, outsideBytes) && MakeUnixLink(IniPath(), outside);
         },
         [&] { EXPECT_EQ(ReadBytes(outside), outsideBytes) << "written through the link"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AtScopeExit unlink{[&] {
            KillProgram(process);
            RemoveFromUnixSide(IniPath());
        }};
        ASSERT_TRUE(c.plant());
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_NO_FATAL_FAILURE(ExpectMessageAndDismiss("at start"));
        ASSERT_NO_FATAL_FAILURE(WaitBuilt());
        EXPECT_FALSE(IsChecked(Control(SoundCheckBox))) << "something was read";
        ClickControl(SoundCheckBox);
        ASSERT_NO_FATAL_FAILURE(ExpectMessageAndDismiss("click"));
        EXPECT_FALSE(IsChecked(Control(SoundCheckBox))) << "the box was not set back";
        c.check();
    }
}

TEST_F(SettingsTest, AFileHeldByAnotherProgramIsReported) {
    const std::string shipped = Shipped();
    ASSERT_TRUE(PutIni(shipped));
    HANDLE held =
        CreateFileW(IniPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(ExpectMessageAndDismiss("at start"));
    CloseHandle(held);
    ASSERT_NO_FATAL_FAILURE(WaitBuilt());
    EXPECT_FALSE(IsChecked(Control(SoundCheckBox))) << "nothing could be read";

    // Box and file disagreed: the click inverts the file, and the box then
    // shows what the file says.
    ClickControl(SoundCheckBox);
    EXPECT_TRUE(IniBecomes(SoundOff(shipped)));
    ExpectNoMessage("click on a free file");
    EXPECT_FALSE(IsChecked(Control(SoundCheckBox)));

    ClickControl(SoundCheckBox);
    EXPECT_TRUE(IniBecomes(shipped));
    EXPECT_TRUE(WaitUntil([&] { return IsChecked(Control(SoundCheckBox)); }, kStepTimeout));

    // Held again, the file can be neither written nor read: no sound to show.
    held = CreateFileW(IniPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ClickControl(SoundCheckBox);
    ASSERT_NO_FATAL_FAILURE(ExpectMessageAndDismiss("click on a held file"));
    CloseHandle(held);
    EXPECT_FALSE(IsChecked(Control(SoundCheckBox)));
    EXPECT_EQ(ReadBytes(IniPath()), shipped);
}

// A user's own kit may hold a settings file with no sound line: the first
// click writes one, which the box then shows, and which a new window reads.
TEST_F(SettingsTest, AFileWithNoSoundLineGetsOneAndTheBoxShowsIt) {
    const struct {
        const char* what;
        std::string before, written; // what a click leaves before the new line
    } cases[] = {
        {"lines ending in CR LF", "[ScreenSaver.Glimmerfolk]\r\nsounds=1\r\nWaves=1\r\n",
         "[ScreenSaver.Glimmerfolk]\r\nsounds=1\r\nWaves=1\r\n"},
        {"no line end at the end", "[ScreenSaver.Glimmerfolk]\r\nWaves=1",
         "[ScreenSaver.Glimmerfolk]\r\nWaves=1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AtScopeExit end{[&] { KillProgram(process); }};
        ASSERT_TRUE(PutIni(c.before));
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_NO_FATAL_FAILURE(WaitBuilt());
        EXPECT_FALSE(IsChecked(Control(SoundCheckBox)));

        ClickControl(SoundCheckBox);
        EXPECT_TRUE(IniBecomes(c.written + "Sounds=1\r\n")) << ReadBytes(IniPath());
        ExpectNoMessage("first click");
        EXPECT_TRUE(IsChecked(Control(SoundCheckBox)));

        KillProgram(process);
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_NO_FATAL_FAILURE(WaitBuilt());
        EXPECT_TRUE(IsChecked(Control(SoundCheckBox))) << "a new window reads it";
        ClickControl(SoundCheckBox);
        EXPECT_TRUE(IniBecomes(c.written + "Sounds=0\r\n")) << ReadBytes(IniPath());
        ExpectNoMessage("second click");
        EXPECT_FALSE(IsChecked(Control(SoundCheckBox)));
    }
}

// The new line may not take the file past the bound that both readers keep:
// the click is refused as for a file that cannot be written.
TEST_F(SettingsTest, ALineThatWouldPassTheBoundIsRefused) {
    const std::string full(SETTINGS_FILE_BOUND - 5, '\n');
    ASSERT_TRUE(PutIni(full));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(WaitBuilt());
    ExpectNoMessage("at start");
    ClickControl(SoundCheckBox);
    ASSERT_NO_FATAL_FAILURE(ExpectMessageAndDismiss("click"));
    EXPECT_FALSE(IsChecked(Control(SoundCheckBox)));
    EXPECT_EQ(ReadBytes(IniPath()), full);
}

TEST_F(SettingsTest, TheSiteButtonOpensTheMakersPageAndTheWindowStays) {
    const char* recorder = getenv("BRIMWATER_BROWSER_RECORDER");
    const std::wstring calls = ArtefactPath("BRIMWATER_BROWSER_CALLS");
    ASSERT_TRUE(recorder && *recorder && !calls.empty());
    const std::wstring browsers(recorder, recorder + strlen(recorder));
    // Wine's browser choice goes back to its default however the test ends.
    struct RemoveBrowserChoice {
        ~RemoveBrowserChoice() {
            RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser", L"Browsers");
        }
    } removeBrowserChoice;
    // The size of a REG_SZ value is in bytes and includes the terminating NUL, hence the one
    // added.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser", L"Browsers",
                              REG_SZ, browsers.c_str(),
                              DWORD((browsers.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    // A record left from an earlier run could otherwise pass for this click.
    DeleteFileW(calls.c_str());
    const std::string shipped = Shipped();
    ASSERT_TRUE(PutIni(shipped));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(WaitBuilt());

    ClickControl(SiteButton);
    const std::string page = BRIMWATER_MAKER_PAGE_UTF8;
    // Equality with one line means that the browser was asked once, for this page and nothing
    // else.
    EXPECT_TRUE(WaitUntil([&] { return ReadBytes(calls) == page + "\n"; }, 15000))
        << "the browser was asked for: " << ReadBytes(calls);
    EXPECT_TRUE(IsWindow(window) && IsWindowVisible(window));
    // A timeout from a wait of 0 means that the process is still running.
    EXPECT_EQ(WaitForSingleObject(process.handle, 0), DWORD(WAIT_TIMEOUT)) << "the launcher ended";
    EXPECT_EQ(FindMessageBox(process.id), nullptr);
    EXPECT_EQ(ReadBytes(IniPath()), shipped);
}
} // namespace
