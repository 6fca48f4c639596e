// The real installer under Wine, read back from outside the way a user sees
// it: window and control geometry at three DPIs, the start states, keyboard
// and mouse, and every way of closing it.
#include "clean_prefix_test.h"
#include "e2e.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace {
const DWORD kStartTimeout = 20000, kExitTimeout = 10000, kActionTimeout = 60000;
const DWORD kStepTimeout = 5000;

// The figures a user can measure, per DPI, in device pixels.
struct DpiCase {
    int dpi;
    SIZE client;
    SIZE picture;
    RECT button; // all three push buttons share it
    int textX;   // the centred status texts
    int textWidth;
};
const DpiCase kDpiCases[] = {
    {96, {640, 405}, {640, 360}, {480, 370, 630, 395}, 220, 200},
    {120, {800, 506}, {800, 450}, {600, 463, 788, 494}, 275, 250},
    {144, {960, 608}, {960, 540}, {720, 555, 945, 593}, 330, 300},
};

void PrintTo(const DpiCase& d, std::ostream* os) { *os << d.dpi << " DPI"; }

enum Kind { PushButton, LeftText, CentredText };
// Every control but the picture, in logical units; each says what
// installer_names.h gives it.
struct ControlCase {
    int id;
    Kind kind;
    int y, height;
    bool shownAtStart;
};
const ControlCase kControls[] = {
    {InstallButton, PushButton, 370, 25, true},
    {UninstallButton, PushButton, 370, 25, true},
    {CloseButton, PushButton, 370, 25, false},
    {NoticeText, LeftText, 375, 20, true},
    {InstalledText, CentredText, 365, 20, false},
    {RerunHintText, CentredText, 385, 20, false},
    {UninstalledText, CentredText, 375, 20, false},
    {InstallingText, CentredText, 375, 20, false},
    {UninstallingText, CentredText, 375, 20, false},
    {InstallFailedText, CentredText, 365, 20, false},
    {InstallFailedHintText, CentredText, 385, 20, false},
    {UninstallFailedText, CentredText, 365, 20, false},
    {UninstallFailedHintText, CentredText, 385, 20, false},
};

std::wstring StateName(bool installed) { return installed ? L"installed" : L"not-installed"; }

void Screenshot(const std::wstring& name) {
    const std::wstring folder = ScreenshotFolder();
    if (!folder.empty()) {
        EXPECT_TRUE(SaveScreenshot(folder + name + L".png")) << "screenshot";
    }
}

bool IsRunning(const Process& process) {
    return process.handle && WaitForSingleObject(process.handle, 0) == WAIT_TIMEOUT;
}

// The carried picture as the build made it, as 0x00RRGGBB values.
bool LoadBackground(std::vector<DWORD>& pixels, int& width, int& height) {
    const std::wstring path = ArtefactPath("BRIMWATER_BACKGROUND");
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (path.empty() || Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
        return false;
    bool ok = false;
    {
        Gdiplus::Bitmap image(path.c_str());
        width = int(image.GetWidth());
        height = int(image.GetHeight());
        Gdiplus::Rect all(0, 0, width, height);
        Gdiplus::BitmapData data;
        if (image.GetLastStatus() == Gdiplus::Ok &&
            image.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) ==
                Gdiplus::Ok) {
            pixels.resize(size_t(width) * height);
            for (int row = 0; row < height; ++row) {
                auto* line = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(data.Scan0) +
                                                            row * data.Stride);
                for (int col = 0; col < width; ++col)
                    pixels[size_t(row) * width + col] = line[col] & 0xFFFFFF;
            }
            image.UnlockBits(&data);
            ok = true;
        }
    }
    Gdiplus::GdiplusShutdown(token);
    return ok;
}

DWORD ButtonFace() {
    COLORREF c = GetSysColor(COLOR_BTNFACE);
    return DWORD(GetRValue(c)) << 16 | DWORD(GetGValue(c)) << 8 | GetBValue(c);
}

DWORD ScreenRgb(int x, int y) { return CaptureScreenArea(x, y, 1, 1)[0]; }

// The picture is drawn once its centre shows something other than the
// window's background; by then the loop runs and every control exists.
bool PictureIsPainted(HWND window, SIZE picture) {
    POINT origin = ClientOrigin(window);
    DWORD centre = ScreenRgb(origin.x + picture.cx / 2, origin.y + picture.cy / 2);
    return IsWindowVisible(window) && centre != ButtonFace() && centre != 0;
}

// Pixels of a client rectangle that are not the window's background.
int InkIn(HWND window, const RECT& r) {
    const POINT origin = ClientOrigin(window);
    int ink = 0;
    for (DWORD pixel :
         CaptureScreenArea(origin.x + r.left, origin.y + r.top, r.right - r.left, r.bottom - r.top))
        ink += pixel != ButtonFace();
    return ink;
}

// The strip is drawn once the credit and the one visible button show.
bool StripIsPainted(HWND window) {
    const auto children = ListChildren(window);
    int drawn = 0;
    for (const ChildInfo& child : children)
        if (child.visible &&
            (child.id == NoticeText || child.id == InstallButton || child.id == UninstallButton))
            drawn += InkIn(window, child.rect) > 0;
    return drawn == 2;
}

// Ids of the visible children, for "nothing changed" checks.
std::vector<int> VisibleControls(HWND window) {
    std::vector<int> ids;
    for (const auto& child : ListChildren(window))
        if (child.visible) ids.push_back(child.id);
    return ids;
}

bool ControlVisible(HWND window, int id) { return ShownChild(window, id) != nullptr; }

// A point of the caption's close box, found by asking the window itself.
bool CloseBoxPoint(HWND window, POINT& point) {
    RECT frame;
    GetWindowRect(window, &frame);
    POINT client = ClientOrigin(window);
    const int y = (frame.top + client.y) / 2;
    int first = -1, last = -1;
    for (int x = frame.right - 1; x > frame.right - 120; --x) {
        DWORD_PTR hit = 0;
        SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 2000,
                            &hit);
        if (hit == HTCLOSE) {
            if (last < 0) last = x;
            first = x;
        } else if (last >= 0) {
            break;
        }
    }
    if (last < 0) return false;
    point = {(first + last) / 2, y};
    return true;
}

class InstallerWindowTest : public CleanPrefixTest {
  protected:
    // Starts the installer at the DPI, with or without a saver file in the
    // system folder, and waits until its picture has been painted.
    void Start(int dpi, bool installed, SIZE picture = {640, 360}) {
        SetPrefixDpi(dpi);
        if (installed) {
            ASSERT_TRUE(WriteBytes(PrefixSystemFolder() + L"Brimwater.scr", "MZ"));
        }
        const std::wstring exe = ArtefactPath("BRIMWATER_INSTALLER");
        ASSERT_FALSE(exe.empty());
        ASSERT_TRUE(StartProgram(exe, L"", process));
        window = WaitForTopWindow(process.id, kInstallerTitle, kStartTimeout);
        ASSERT_NE(window, nullptr) << "no installer window";
        ASSERT_TRUE(WaitUntil([&] { return PictureIsPainted(window, picture); }, kStartTimeout))
            << "the picture was never painted";
        // The rest of the window paints before the installer waits for input.
        // Not asserted here: the layout checks report a strip left undrawn.
        WaitForInputIdle(process.handle, kStartTimeout);
        WaitUntil([&] { return StripIsPainted(window); }, kStartTimeout);
    }

    // The process ends by itself with exit code 0.
    void ExpectExitZero(const char* how) {
        DWORD code = 1234;
        ASSERT_TRUE(WaitForExit(process, kExitTimeout, &code)) << how << ": still running";
        EXPECT_EQ(code, 0u) << how;
        EXPECT_FALSE(IsWindow(window)) << how;
    }

    HWND window = nullptr;
};

void CheckControls(HWND window, const DpiCase& d, bool installed) {
    const auto children = ListChildren(window);
    const int absent = installed ? InstallButton : UninstallButton;
    EXPECT_EQ(FindChild(children, absent), nullptr) << "control " << absent << " exists";

    const ChildInfo* picture = FindChild(children, BackgroundImage);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->className, L"Static");
    EXPECT_EQ(picture->style & (WS_CHILD | WS_VISIBLE | SS_NOTIFY),
              DWORD(WS_CHILD | WS_VISIBLE | SS_NOTIFY));
    EXPECT_TRUE(picture->visible);
    const RECT pictureRect = {0, 0, d.picture.cx, d.picture.cy};
    EXPECT_TRUE(SameRect(picture->rect, pictureRect)) << "picture at " << Describe(picture->rect);

    size_t expectedCount = 1;
    for (const ControlCase& c : kControls) {
        if (c.id == absent) continue;
        ++expectedCount;
        SCOPED_TRACE("control " + std::to_string(c.id));
        const ChildInfo* child = FindChild(children, c.id);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->text, InstallerText(c.id));
        EXPECT_EQ(child->visible, c.shownAtStart);
        RECT expected = {0, MulDiv(c.y, d.dpi, 96), 0, 0};
        expected.bottom = expected.top + MulDiv(c.height, d.dpi, 96);
        const DWORD type = child->style & SS_TYPEMASK;
        switch (c.kind) {
        case PushButton:
            EXPECT_EQ(child->className, L"Button");
            EXPECT_EQ(child->style & BS_TYPEMASK, DWORD(BS_PUSHBUTTON))
                << "not a plain push button";
            EXPECT_TRUE(child->style & WS_TABSTOP);
            EXPECT_TRUE(child->style & WS_GROUP);
            expected = d.button;
            break;
        case LeftText:
        case CentredText:
            EXPECT_EQ(child->className, L"Static");
            EXPECT_EQ(type, DWORD(c.kind == CentredText ? SS_CENTER : SS_LEFT));
            EXPECT_TRUE(child->style & SS_NOPREFIX);
            EXPECT_TRUE(child->style & WS_GROUP);
            EXPECT_FALSE(child->style & WS_TABSTOP);
            expected.left = c.kind == CentredText ? d.textX : MulDiv(10, d.dpi, 96);
            expected.right =
                expected.left + (c.kind == CentredText ? d.textWidth : MulDiv(200, d.dpi, 96));
            break;
        }
        EXPECT_TRUE(SameRect(child->rect, expected))
            << Describe(child->rect) << " instead of " << Describe(expected);
    }
    EXPECT_EQ(children.size(), expectedCount) << "unexpected controls";
}

// Frame, size and place of the top-level window.
void CheckFrame(HWND window, const DpiCase& d) {
    const DWORD style = DWORD(GetWindowLongW(window, GWL_STYLE));
    EXPECT_EQ(style & WS_CAPTION, DWORD(WS_CAPTION));
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    // The system adds the raised edge to every captioned window.
    const DWORD exStyle = DWORD(GetWindowLongW(window, GWL_EXSTYLE));
    EXPECT_EQ(exStyle & ~DWORD(WS_EX_WINDOWEDGE), 0u) << std::hex << exStyle;
    EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
    EXPECT_EQ(GetMenu(window), nullptr);
    EXPECT_TRUE(GetClassLongW(window, GCL_STYLE) & CS_DBLCLKS);
    EXPECT_EQ(GetForegroundWindow(), window) << "not activated at its first show";

    const SIZE client = ClientSize(window);
    EXPECT_EQ(client.cx, d.client.cx);
    EXPECT_EQ(client.cy, d.client.cy);

    RECT outer;
    GetWindowRect(window, &outer);
    const int outerWidth = outer.right - outer.left, outerHeight = outer.bottom - outer.top;

    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_LE(outerWidth, screenWidth) << "this screen is too small for the centring case";
    EXPECT_EQ(outer.left, (screenWidth - outerWidth) / 2);
    EXPECT_EQ(outer.top, (screenHeight - outerHeight) / 2);
}

// What the picture control shows: the carried picture itself at 96 DPI,
// a faithful resized copy at the others, and exactly the picture's extent.
void CheckPicturePixels(HWND window, const DpiCase& d) {
    std::vector<DWORD> png;
    int pngWidth = 0, pngHeight = 0;
    ASSERT_TRUE(LoadBackground(png, pngWidth, pngHeight));
    ASSERT_EQ(pngWidth, 640);
    ASSERT_EQ(pngHeight, 360);

    const POINT origin = ClientOrigin(window);
    const int width = d.picture.cx, height = d.picture.cy;
    const auto shown = CaptureScreenArea(origin.x, origin.y, width, height + 1);
    auto at = [&](int x, int y) { return shown[size_t(y) * width + x]; };
    const DWORD face = ButtonFace();

    int faceOnEdges = 0, pictureBelow = 0;
    for (int x = 0; x < width; ++x) {
        faceOnEdges += at(x, height - 1) == face;
        pictureBelow += at(x, height) != face;
    }
    for (int y = 0; y < height; ++y)
        faceOnEdges += at(width - 1, y) == face;
    EXPECT_EQ(faceOnEdges, 0) << "background showing inside the picture's extent";
    EXPECT_EQ(pictureBelow, 0) << "picture drawn below its extent";

    if (width == pngWidth) {
        int differing = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                differing += at(x, y) != png[size_t(y) * pngWidth + x];
        EXPECT_EQ(differing, 0) << "pixels differ from the carried picture";
        return;
    }
    // A resampled pixel stays close to the source pixel it stands for.
    const double scale = double(width) / pngWidth;
    long long total = 0, samples = 0;
    for (int y = 4; y < pngHeight - 4; y += 7)
        for (int x = 4; x < pngWidth - 4; x += 7) {
            const DWORD a = png[size_t(y) * pngWidth + x];
            const DWORD b = at(int((x + 0.5) * scale), int((y + 0.5) * scale));
            for (int shift = 0; shift < 24; shift += 8)
                total += std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF));
            samples += 3;
        }
    const double meanDifference = double(total) / samples;
    EXPECT_LT(meanDifference, 4.0) << "resized picture does not match the carried one";
}

// The strip shows the credit and the button, and no status line yet.
void CheckStripPixels(HWND window, const DpiCase& d) {
    const auto children = ListChildren(window);
    const ChildInfo* notice = FindChild(children, NoticeText);
    ASSERT_NE(notice, nullptr);
    EXPECT_GT(InkIn(window, notice->rect), 0) << "the credit is not drawn";
    EXPECT_GT(InkIn(window, d.button), 0) << "the button is not drawn";
    const RECT status = {d.textX, MulDiv(365, d.dpi, 96), d.textX + d.textWidth,
                         MulDiv(405, d.dpi, 96)};
    EXPECT_EQ(InkIn(window, status), 0) << "a hidden status line is drawn";
}

// The whole window as built, at each DPI, in both start states.
using LayoutCase = std::tuple<DpiCase, bool>;
class InstallerWindowLayout : public InstallerWindowTest,
                              public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(InstallerWindowLayout, WindowControlsAndPictureAsBuilt) {
    const DpiCase& d = std::get<0>(GetParam());
    const bool installed = std::get<1>(GetParam());
    Start(d.dpi, installed, d.picture);
    if (HasFatalFailure()) return;
    Screenshot(L"installer-" + std::to_wstring(d.dpi) + L"-" + StateName(installed));
    CheckFrame(window, d);
    CheckControls(window, d, installed);
    CheckPicturePixels(window, d);
    CheckStripPixels(window, d);
    PostMessageW(window, WM_CLOSE, 0, 0);
    ExpectExitZero("WM_CLOSE");
}

INSTANTIATE_TEST_SUITE_P(Dpi, InstallerWindowLayout,
                         ::testing::Combine(::testing::ValuesIn(kDpiCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             return "Dpi" + std::to_string(std::get<0>(info.param).dpi) +
                                    (std::get<1>(info.param) ? "Installed" : "NotInstalled");
                         });

TEST_F(InstallerWindowTest, MinimisesAndRestoresButNeverMaximisesOrResizes) {
    Start(96, false);
    if (HasFatalFailure()) return;
    const RECT before = WindowRect(window);
    // The mouse reaches the window: a drag on the caption moves it.
    RECT after = DragCaptionBy(window, 40, 30, kStepTimeout);
    ASSERT_TRUE(after.left == before.left + 40 && after.top == before.top + 30)
        << "a caption drag did not move the window: " << Describe(before) << " became "
        << Describe(after);

    // A double click on the caption maximises a window that allows it.
    const POINT caption = CaptionMiddle(window);
    ClickAt(caption.x, caption.y);
    ClickAt(caption.x, caption.y);
    // Dragging the frame's corner resizes a window with a sizing frame.
    DragMouse({after.right - 1, after.bottom - 1}, {after.right + 60, after.bottom + 40});
    // Dragging it back comes after both in the input queue: once it has
    // moved, both have been handled.
    after = DragCaptionBy(window, -40, -30, kStepTimeout);
    EXPECT_FALSE(IsZoomed(window));
    EXPECT_TRUE(SameRect(before, after)) << Describe(before) << " became " << Describe(after);

    PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(WaitUntil([&] { return IsIconic(window) != FALSE; }, kStepTimeout))
        << "not minimised";
    EXPECT_TRUE(IsRunning(process));
    PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsIconic(window); }, kStepTimeout)) << "not restored";
    after = WindowRect(window);
    EXPECT_TRUE(SameRect(before, after)) << Describe(before) << " became " << Describe(after);
    EXPECT_EQ(ClientSize(window).cx, 640);
    EXPECT_EQ(ClientSize(window).cy, 405);
    EXPECT_TRUE(ControlVisible(window, InstallButton));

    PostMessageW(window, WM_CLOSE, 0, 0);
    ExpectExitZero("WM_CLOSE after restoring");
}

// How a button gets pressed, and how the program is then ended.
enum Press { TabThenSpace, MouseClick, ButtonClickMessage };
enum Ending { CloseByTabThenSpace, CloseByCloseBox, CloseByAltF4, CloseByButtonClickMessage };
struct ActionCase {
    const char* name;
    bool installed;
    Press press;
    Ending ending;
};

void PressButton(HWND window, HWND button, Press press) {
    switch (press) {
    case TabThenSpace:
        PressKey(window, VK_TAB);
        EXPECT_EQ(WaitForFocus(window, button, kStepTimeout), button)
            << "Tab did not reach the visible button";
        PressKey(window, VK_SPACE);
        break;
    case MouseClick: {
        RECT r;
        GetWindowRect(button, &r);
        ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        break;
    }
    case ButtonClickMessage:
        ClickButton(button);
        break;
    }
}

void CloseBox(HWND window) {
    POINT box;
    ASSERT_TRUE(CloseBoxPoint(window, box)) << "no close box in the caption";
    ClickAt(box.x, box.y);
}

void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }

class InstallerWindowAction : public InstallerWindowTest,
                              public ::testing::WithParamInterface<ActionCase> {};

TEST_P(InstallerWindowAction, PressRunsTheActionAndTheWindowWaitsForClose) {
    const ActionCase& c = GetParam();
    Start(96, c.installed);
    if (HasFatalFailure()) return;
    const int action = c.installed ? UninstallButton : InstallButton;
    const int status = c.installed ? UninstallingText : InstallingText;
    const HWND button = FindChild(ListChildren(window), action)->hwnd;

    if (c.press == TabThenSpace) {
        // Nothing is focused at start; Shift+Tab and Tab both land on the
        // one visible button, never on the hidden close button.
        ASSERT_NE(FocusOf(window), button);
        PressKey(window, VK_TAB, true);
        EXPECT_EQ(WaitForFocus(window, button, kStepTimeout), button) << "Shift+Tab";
    }
    PressButton(window, button, c.press);
    // The passing state shows the status line for at least the settle pause.
    bool statusSeen = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            statusSeen = statusSeen || ControlVisible(window, status);
            return ControlVisible(window, CloseButton);
        },
        kActionTimeout))
        << "the action never reached its final state";
    EXPECT_TRUE(statusSeen) << "status line " << status << " never shown";

    std::vector<int> expected =
        c.installed ? std::vector<int>{BackgroundImage, CloseButton, NoticeText, UninstalledText}
                    : std::vector<int>{BackgroundImage, CloseButton, NoticeText, InstalledText,
                                       RerunHintText};
    std::vector<int> shown = VisibleControls(window);
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);
    Screenshot(std::wstring(L"installer-96-") +
               (c.installed ? L"after-uninstall" : L"after-install"));
    // The loop waits again: the action's own event does not end it.
    Sleep(300);
    ASSERT_TRUE(IsRunning(process)) << "ended without a close request";

    const HWND close = FindChild(ListChildren(window), CloseButton)->hwnd;
    switch (c.ending) {
    case CloseByTabThenSpace:
        PressButton(window, close, TabThenSpace);
        break;
    case CloseByCloseBox:
        CloseBox(window);
        break;
    case CloseByAltF4:
        PressKey(window, VK_F4, false, true);
        break;
    case CloseByButtonClickMessage:
        ClickButton(close);
        break;
    }
    ExpectExitZero("close after the action");
}

INSTANTIATE_TEST_SUITE_P(
    Presses, InstallerWindowAction,
    ::testing::Values(ActionCase{"InstallByKeysCloseByKeys", false, TabThenSpace,
                                 CloseByTabThenSpace},
                      ActionCase{"UninstallByKeysCloseBox", true, TabThenSpace, CloseByCloseBox},
                      ActionCase{"UninstallByMouseAltF4", true, MouseClick, CloseByAltF4},
                      ActionCase{"UninstallByMessageCloseByMessage", true, ButtonClickMessage,
                                 CloseByButtonClickMessage}),
    [](const ::testing::TestParamInfo<ActionCase>& info) { return info.param.name; });

TEST_F(InstallerWindowTest, CloseRequestDuringTheSettlePauseIsLost) {
    Start(96, true);
    if (HasFatalFailure()) return;
    ClickButton(FindChild(ListChildren(window), UninstallButton)->hwnd);
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(WaitUntil([&] { return ControlVisible(window, CloseButton); }, kActionTimeout))
        << "the action did not run to its end";
    Sleep(500);
    EXPECT_TRUE(IsRunning(process)) << "the close request made during the pause took effect";
    EXPECT_TRUE(ControlVisible(window, UninstalledText));
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    ExpectExitZero("close request after the action");
}

TEST_F(InstallerWindowTest, ClicksOnThePictureAndTheCreditChangeNothing) {
    Start(96, false);
    if (HasFatalFailure()) return;
    const std::vector<int> before = VisibleControls(window);
    const auto children = ListChildren(window);
    const POINT origin = ClientOrigin(window);
    for (int id : {int(BackgroundImage), int(NoticeText)}) {
        const RECT r = FindChild(children, id)->rect;
        const int x = origin.x + (r.left + r.right) / 2, y = origin.y + (r.top + r.bottom) / 2;
        ClickAt(x, y);
        ClickAt(x, y); // and a double click
    }
    // A caption drag queued after the clicks: once the window has moved,
    // the clicks have been handled (and were delivered at all).
    const RECT frame = WindowRect(window);
    const RECT moved = DragCaptionBy(window, 40, 30, kStepTimeout);
    EXPECT_TRUE(moved.left == frame.left + 40 && moved.top == frame.top + 30)
        << "the caption drag after the clicks did not move the window: " << Describe(moved);
    EXPECT_TRUE(IsRunning(process));
    EXPECT_EQ(VisibleControls(window), before);
    PostMessageW(window, WM_CLOSE, 0, 0);
    ExpectExitZero("WM_CLOSE after the clicks");
}

// Every way a user (or another program) asks the window to close.
enum Request { CloseBoxClick, AltF4, SystemMenuClose, SystemMenuKeys, SentCloseMessage };
using CloseCase = std::tuple<Request, bool>;
void PrintTo(Request r, std::ostream* os) {
    const char* names[] = {"close box", "Alt+F4", "SC_CLOSE", "Alt+Space, C", "sent WM_CLOSE"};
    *os << names[r];
}
std::string CloseCaseName(const ::testing::TestParamInfo<CloseCase>& info) {
    const char* names[] = {"CloseBox", "AltF4", "SystemMenuClose", "AltSpaceThenC", "SentWmClose"};
    return std::string(names[std::get<0>(info.param)]) +
           (std::get<1>(info.param) ? "Installed" : "NotInstalled");
}
class InstallerWindowClose : public InstallerWindowTest,
                             public ::testing::WithParamInterface<CloseCase> {};

TEST_P(InstallerWindowClose, RequestEndsTheProcessWithCodeZero) {
    const Request request = std::get<0>(GetParam());
    Start(96, std::get<1>(GetParam()));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(IsWindow(window));
    switch (request) {
    case CloseBoxClick:
        CloseBox(window);
        break;
    case AltF4:
        PressKey(window, VK_F4, false, true);
        break;
    case SystemMenuClose:
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case SystemMenuKeys:
        PressKey(window, VK_SPACE, false, true);
        PressKey(nullptr, 'C');
        break;
    case SentCloseMessage: {
        // The request is handled while this call waits; the window must
        // still stand when it returns, since only the end sequence removes it.
        DWORD_PTR result = 1;
        ASSERT_TRUE(SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, &result));
        EXPECT_TRUE(IsWindow(window)) << "WM_CLOSE destroyed the window";
        EXPECT_EQ(result, 0u);
        break;
    }
    }
    ExpectExitZero("close request");
}

INSTANTIATE_TEST_SUITE_P(Requests, InstallerWindowClose,
                         ::testing::Combine(::testing::Values(CloseBoxClick, AltF4, SystemMenuClose,
                                                              SystemMenuKeys, SentCloseMessage),
                                            ::testing::Bool()),
                         CloseCaseName);
} // namespace
