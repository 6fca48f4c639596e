// The installer on a screen smaller than its window. small-screen.sh runs
// this once per screen of a private display, each time with its own Wine
// server, since a server serves one display and a virtual desktop would
// change the screen size for every program in the prefix.
#include "e2e.h"

#include <gtest/gtest.h>

#include <string>

namespace {
const DWORD kTimeout = 20000;

// At 144 DPI the outer window is a little over 960 by 640 pixels.
struct ScreenCase {
    int width, height;
    bool widerThanScreen, tallerThanScreen;
};
const ScreenCase kScreens[] = {
    {800, 600, true, true},
    {1024, 600, false, true},
    {900, 768, true, false},
};

class InstallerOnSmallScreen : public ::testing::Test {
  protected:
    void TearDown() override {
        KillProgram(process);
        SetPrefixDpi(96);
    }
    Process process;
};

TEST_F(InstallerOnSmallScreen, EdgeLiesOnTheScreenEdgeAlongEachAxisThatDoesNotFit) {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const ScreenCase* screen = nullptr;
    for (const ScreenCase& c : kScreens)
        if (c.width == screenWidth && c.height == screenHeight) screen = &c;
    ASSERT_NE(screen, nullptr) << "the screen is " << screenWidth << "x" << screenHeight
                               << ", none of the small screens: run this through small-screen.sh";

    SetPrefixDpi(144);
    ASSERT_TRUE(StartProgram(ArtefactPath("BRIMWATER_INSTALLER"), L"", process));
    const HWND window = WaitForTopWindow(process.id, kInstallerTitle, kTimeout);
    ASSERT_NE(window, nullptr) << "no installer window";
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(window) != FALSE; }, kTimeout));
    WaitForInputIdle(process.handle, kTimeout);
    Sleep(200);
    const std::wstring folder = ScreenshotFolder();
    const std::wstring size = std::to_wstring(screenWidth) + L"x" + std::to_wstring(screenHeight);
    if (!folder.empty()) {
        EXPECT_TRUE(SaveScreenshot(folder + L"installer-144-screen-" + size + L".png"));
    }

    // The system trims a new window to the screen plus its frame, so the
    // size is not the installer's; where the window stands is.
    RECT outer;
    GetWindowRect(window, &outer);
    const int outerWidth = outer.right - outer.left, outerHeight = outer.bottom - outer.top;
    EXPECT_EQ(outerWidth > screenWidth, screen->widerThanScreen) << "outer width " << outerWidth;
    EXPECT_EQ(outerHeight > screenHeight, screen->tallerThanScreen)
        << "outer height " << outerHeight;
    EXPECT_EQ(outer.left, screen->widerThanScreen ? 0 : (screenWidth - outerWidth) / 2);
    EXPECT_EQ(outer.top, screen->tallerThanScreen ? 0 : (screenHeight - outerHeight) / 2);

    PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD code = 1234;
    ASSERT_TRUE(WaitForExit(process, kTimeout, &code)) << "still running after WM_CLOSE";
    EXPECT_EQ(code, 0u);
}
} // namespace
