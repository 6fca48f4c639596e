// The installed saver on a desktop of several monitors, with the real
// emulator: every monitor but the emulator's is black while the scene shows,
// another program's window there comes back unchanged when it ends, the
// emulator keeps the focus, a click on the black ends the scene, and the
// black follows a display change. On one monitor the launcher makes no
// window at all.
//
// TwoMonitors.* runs on two 800x600 monitors side by side (two-monitors.sh),
// OneMonitor.* on the tests' own one-screen display.
#include "e2e.h"
#include "temp_folder.h"
#include "unix_side.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {
const DWORD WindowWait = 30000;
// The emulator ends within a few seconds of the DOS program; without a
// window manager Wine takes about two of them to withdraw its window.
const DWORD ExitWait = 8000;
// WIN.COM lets the mouse settle for a second after it starts.
const DWORD SettleWait = 2000;
const RECT FirstMonitor = {0, 0, 800, 600};
const RECT SecondMonitor = {800, 0, 1600, 600};
// Where the other program's window stands on the second monitor.
const RECT OtherWindowPlace = {900, 100, 1500, 500};

std::vector<DWORD> Capture(const RECT& area) {
    return CaptureScreenArea(area.left, area.top, area.right - area.left, area.bottom - area.top);
}

size_t LitPixels(const std::vector<DWORD>& pixels) {
    size_t lit = 0;
    for (DWORD p : pixels)
        lit += p != 0;
    return lit;
}

// The scene in a capture of an area: a picture of at least 640 x 400 whose
// top rows are a blue sky and whose bottom rows are the blue sea, with warmer
// light between them. The emulator's logo and its text screens have none of
// this.
bool ShowsScene(const std::vector<DWORD>& pixels, const RECT& area) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    RECT box = {width, height, 0, 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels[size_t(y) * width + x]) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    const LONG boxHeight = box.bottom - box.top;
    if (box.right - box.left < 640 || boxHeight < 400) return false;
    auto band = [&](int from, int to) { // mean red and blue of rows, in hundredths
        double red = 0, blue = 0, count = 0;
        for (LONG y = box.top + boxHeight * from / 100; y < box.top + boxHeight * to / 100; ++y)
            for (LONG x = box.left; x < box.right; ++x) {
                const DWORD p = pixels[size_t(y) * width + x];
                red += p >> 16 & 255;
                blue += p & 255;
                ++count;
            }
        return std::make_pair(red / count, blue / count);
    };
    const auto sky = band(2, 20), horizon = band(48, 60), sea = band(75, 98);
    return sky.second > sky.first && sea.second > sea.first && horizon.first > sky.first;
}

size_t Differing(const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i)
        differing += a[i] != b[i];
    return differing;
}

struct TopWindows {
    std::vector<HWND> all;
    std::vector<HWND> shown;
};

BOOL CALLBACK CollectWindowOf(HWND window, LPARAM parameter) {
    auto* found = reinterpret_cast<std::pair<DWORD, TopWindows*>*>(parameter);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId != found->first) return TRUE;
    found->second->all.push_back(window);
    if (IsWindowVisible(window)) found->second->shown.push_back(window);
    return TRUE;
}

// The process's top-level windows, hidden ones too (Wine's input-method
// window comes with a program's first window).
TopWindows TopWindowsOf(DWORD processId) {
    TopWindows windows;
    std::pair<DWORD, TopWindows*> search(processId, &windows);
    EnumWindows(CollectWindowOf, reinterpret_cast<LPARAM>(&search));
    return windows;
}

// The pointer shows no pixel where it stands, as the X server draws it
// (pointer_hidden.py; Windows' own calls under Wine cannot tell).
bool PointerHidden() { return RunUnixScript(L"/usr/bin/python3 \"$BRIMWATER_POINTER_CHECK\""); }

std::wstring ConfigFile() { return PrefixDataFolder() + L"dosbox.conf"; }

class SaverScene : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        Installed = ResetInstallState();
        if (Installed.empty()) Installed = InstallWithInstaller();
        CarriedConfig = ReadBytes(ConfigFile());
    }
    void SetUp() override { ASSERT_EQ(Installed, ""); }
    void TearDown() override {
        KillProgram(emulator.process);
        KillProgram(launcher.process);
        WriteBytes(ConfigFile(), CarriedConfig);
    }

    // Runs the installed saver with /s as Windows does, from the system
    // folder, and holds the emulator it starts; true once the scene shows in
    // the area.
    bool StartScene(const RECT& sceneArea) {
        const std::wstring saver = PrefixSystemFolder() + L"Brimwater.scr";
        if (!StartProgram(saver, L"/s", launcher.process, PrefixSystemFolder())) return false;
        WaitUntil(
            [&] {
                window = FindWindowW(L"SDL_app", nullptr);
                return window && IsWindowVisible(window);
            },
            WindowWait);
        if (!window) return false;
        DWORD emulatorId = 0;
        GetWindowThreadProcessId(window, &emulatorId);
        emulator.process.id = emulatorId;
        emulator.process.handle = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, emulatorId);
        return emulator.process.handle &&
               WaitUntil([&] { return ShowsScene(Capture(sceneArea), sceneArea); }, WindowWait);
    }

    // The emulator ends by itself, the launcher after it with code 0, and
    // the covers are gone by then.
    void ExpectSceneEnds() {
        EXPECT_TRUE(WaitForExit(emulator.process, ExitWait, nullptr)) << "the emulator did not end";
        DWORD launcherExit = 0xDEAD;
        EXPECT_TRUE(WaitForExit(launcher.process, ExitWait, &launcherExit))
            << "the launcher did not end";
        EXPECT_EQ(launcherExit, 0u);
        EXPECT_EQ(FindWindowW(L"BrimwaterCover", nullptr), nullptr) << "a cover is left";
    }

    static std::string Installed;
    static std::string CarriedConfig;
    StartedProgram launcher;
    StartedProgram emulator;
    HWND window = nullptr;
};
std::string SaverScene::Installed;
std::string SaverScene::CarriedConfig;

class TwoMonitors : public SaverScene {
  protected:
    void SetUp() override {
        SaverScene::SetUp();
        ASSERT_EQ(GetSystemMetrics(SM_CMONITORS), 2) << "not run on two monitors";
        ASSERT_TRUE(StartProgram(
            ArtefactPath("BRIMWATER_OTHER_WINDOW"),
            std::to_wstring(OtherWindowPlace.left) + L" " + std::to_wstring(OtherWindowPlace.top) +
                L" " + std::to_wstring(OtherWindowPlace.right - OtherWindowPlace.left) + L" " +
                std::to_wstring(OtherWindowPlace.bottom - OtherWindowPlace.top),
            other.process));
        otherWindow = WaitForTopWindow(other.process.id, L"Another program", WindowWait);
        ASSERT_NE(otherWindow, nullptr);
        // Its white client area is what the second monitor shows.
        ASSERT_TRUE(WaitUntil(
            [&] {
                secondBefore = Capture(SecondMonitor);
                return LitPixels(secondBefore) > secondBefore.size() / 3;
            },
            WindowWait))
            << "the other program's window does not show on the second monitor";
    }

    // The second monitor shows the other program's window again, pixel for
    // pixel as before the scene, where it stood.
    void ExpectOtherWindowAsBefore() {
        std::vector<DWORD> after;
        EXPECT_TRUE(
            WaitUntil([&] { return (after = Capture(SecondMonitor)) == secondBefore; }, ExitWait))
            << "the second monitor does not show what it showed before the scene: "
            << Differing(after, secondBefore) << " pixels differ";
        EXPECT_TRUE(IsWindowVisible(otherWindow));
        EXPECT_TRUE(SameRect(WindowRect(otherWindow), OtherWindowPlace))
            << Describe(WindowRect(otherWindow));
    }

    // A kit whose emulator runs in a window and lets the pointer go.
    void UseWindowedEmulator() {
        std::string config = CarriedConfig;
        for (const char* line : {"fullscreen=", "autolock="}) {
            const size_t at = config.find(std::string("\n") + line);
            ASSERT_NE(at, std::string::npos) << line;
            config.replace(config.find("true", at), 4, "false");
        }
        ASSERT_TRUE(WriteBytes(ConfigFile(), config));
    }

    // The launcher's one shown window, or null when it has not one.
    HWND OneCover() {
        const TopWindows windows = TopWindowsOf(launcher.process.id);
        return windows.shown.size() == 1 ? windows.shown[0] : nullptr;
    }

    StartedProgram other;
    HWND otherWindow = nullptr;
    std::vector<DWORD> secondBefore;
};

TEST_F(TwoMonitors, TheSecondIsBlackWhileTheSceneShowsOnTheFirstAndComesBackAfterAKey) {
    ASSERT_TRUE(StartScene(FirstMonitor)) << "no scene on the first monitor";
    const std::vector<DWORD> second = Capture(SecondMonitor);
    EXPECT_EQ(LitPixels(second), 0u) << "the second monitor is not black during the scene";
    // Both monitors as the X server shows them (a capture through Windows
    // holds the primary monitor only).
    EXPECT_TRUE(RunUnixScript(L"import -display \"$DISPLAY\" -window root " +
                              ShellWord(UnixPath(ScreenshotFolder() + L"two_monitors_scene.png"))));

    // The black is one window of the launcher's: borderless, topmost, over
    // the whole second monitor, and never to be activated.
    const TopWindows covers = TopWindowsOf(launcher.process.id);
    ASSERT_EQ(covers.shown.size(), 1u) << "not one shown window of the launcher";
    const HWND cover = covers.shown[0];
    EXPECT_TRUE(SameRect(WindowRect(cover), SecondMonitor)) << Describe(WindowRect(cover));
    const LONG style = GetWindowLongW(cover, GWL_STYLE);
    const LONG extended = GetWindowLongW(cover, GWL_EXSTYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_THICKFRAME | WS_BORDER), 0) << std::hex << style;
    EXPECT_NE(extended & WS_EX_TOPMOST, 0) << std::hex << extended;
    EXPECT_NE(extended & WS_EX_NOACTIVATE, 0) << std::hex << extended;

    // To whichever window has the keyboard: nothing gives the emulator the
    // focus first.
    SendKeyStroke(VK_SPACE);
    ExpectSceneEnds();
    ExpectOtherWindowAsBefore();
}

TEST_F(TwoMonitors, TheEmulatorKeepsTheFocusAndAMovementStillEndsTheScene) {
    ASSERT_TRUE(StartScene(FirstMonitor)) << "no scene on the first monitor";
    Sleep(SettleWait);
    EXPECT_EQ(GetForegroundWindow(), window) << "the emulator's window is not in front";
    EXPECT_EQ(FocusOf(window), window) << "the emulator's window lost the keyboard";
    mouse_event(MOUSEEVENTF_MOVE, 60, 0, 0, 0); // as a mouse reports a movement: by so much
    ExpectSceneEnds();
    ExpectOtherWindowAsBefore();
}

// Full screen, the emulator holds the pointer on its own monitor. A kit
// whose emulator runs in a window and lets the pointer go (fullscreen=false,
// autolock=false) lets the user reach the black, and a click there ends the
// scene. The pointer waits on the second monitor from the start, so the
// emulator sees no movement.
TEST_F(TwoMonitors, AClickOnTheBlackEndsTheScene) {
    UseWindowedEmulator();
    const POINT onBlack = {1200, 50};
    SetCursorPos(onBlack.x, onBlack.y);
    ASSERT_FALSE(PointerHidden()) << "the pointer does not show before the scene";

    ASSERT_TRUE(StartScene(FirstMonitor)) << "no scene on the first monitor";
    Sleep(SettleWait);
    POINT pointer = {};
    GetCursorPos(&pointer);
    ASSERT_EQ(pointer.x, onBlack.x);
    ASSERT_EQ(pointer.y, onBlack.y);
    const HWND cover = OneCover();
    ASSERT_NE(cover, nullptr) << "not one shown window of the launcher";
    ASSERT_EQ(WindowFromPoint(onBlack), cover) << "the pointer is not over the black";
    EXPECT_TRUE(PointerHidden()) << "the pointer shows over the black";
    EXPECT_EQ(WaitForSingleObject(emulator.process.handle, 1000), DWORD(WAIT_TIMEOUT))
        << "the scene ended before the click";

    ClickAt(onBlack.x, onBlack.y);
    ExpectSceneEnds();
    ExpectOtherWindowAsBefore();
}

// The covers follow a change of the displays. Here the emulator's window has
// moved to the second monitor when the change comes (Wine reports no move of
// another program's window to the launcher), so the black goes to the first.
TEST_F(TwoMonitors, TheBlackFollowsADisplayChange) {
    UseWindowedEmulator();
    SetCursorPos(SecondMonitor.right - 10, SecondMonitor.bottom - 10); // clear of every window
    ASSERT_TRUE(StartScene(FirstMonitor)) << "no scene on the first monitor";
    const HWND cover = OneCover();
    ASSERT_NE(cover, nullptr) << "not one shown window of the launcher";
    ASSERT_TRUE(SameRect(WindowRect(cover), SecondMonitor)) << Describe(WindowRect(cover));

    ASSERT_TRUE(SetWindowPos(window, nullptr, SecondMonitor.left + 100, 50, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    SendMessageW(cover, WM_DISPLAYCHANGE, 24, MAKELPARAM(800, 600));
    EXPECT_TRUE(WaitUntil(
        [&] { return OneCover() && SameRect(WindowRect(OneCover()), FirstMonitor); }, WindowWait))
        << "the black did not move to the first monitor";
    EXPECT_EQ(LitPixels(Capture(FirstMonitor)), 0u) << "the first monitor is not black";
    EXPECT_TRUE(
        WaitUntil([&] { return ShowsScene(Capture(SecondMonitor), SecondMonitor); }, WindowWait))
        << "the scene does not show on the second monitor";

    // To whichever window has the keyboard: nothing gives the emulator the
    // focus first.
    SendKeyStroke(VK_SPACE);
    ExpectSceneEnds();
    ExpectOtherWindowAsBefore();
}

class OneMonitor : public SaverScene {};

TEST_F(OneMonitor, TheLauncherMakesNoWindowWhileTheSceneShows) {
    ASSERT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    ASSERT_TRUE(StartScene(screen)) << "no scene";
    Sleep(SettleWait);
    ASSERT_EQ(WaitForSingleObject(launcher.process.handle, 0), DWORD(WAIT_TIMEOUT))
        << "the launcher does not wait for its scene";
    EXPECT_EQ(TopWindowsOf(launcher.process.id).all.size(), 0u)
        << "the launcher made a window in run mode";
    // To whichever window has the keyboard: nothing gives the emulator the
    // focus first.
    SendKeyStroke(VK_SPACE);
    ExpectSceneEnds();
}
} // namespace
