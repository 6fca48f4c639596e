// The built stand-in emulator seen from outside: its message on bad input,
// and its scene, which covers every monitor, hides the pointer, animates and
// ends on input as a screen saver does.
#include "e2e.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
const wchar_t kStandinTitle[] = L"Brimwater - emulator stand-in";
const wchar_t kStandinClass[] = L"BrimwaterStandinEmulator";
const DWORD WindowWait = 20000;
const DWORD ExitWait = 10000;

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

struct FoundWindow {
    DWORD processId;
    const wchar_t* className;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
    auto* f = reinterpret_cast<FoundWindow*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != f->processId || ClassOf(window) != f->className || !IsWindowVisible(window))
        return TRUE;
    f->found = window;
    return FALSE;
}

// A shown top-level window of that class belonging to the process.
HWND WaitForWindowOfClass(DWORD processId, const wchar_t* className, DWORD milliseconds) {
    FoundWindow f = {processId, className, nullptr};
    WaitUntil(
        [&] {
            EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&f));
            return f.found != nullptr;
        },
        milliseconds);
    return f.found;
}

// The stand-in, started with the parameters, ended at the latest when the
// test is over: a full-screen window left standing would cover the next ones.
struct Standin {
    Process process;
    explicit Standin(const std::wstring& params) {
        EXPECT_TRUE(StartProgram(ArtefactPath("BRIMWATER_EMULATOR"), params, process));
    }
    ~Standin() {
        if (process.handle) KillProgram(process);
    }
    bool EndsWithin(DWORD milliseconds, DWORD* exitCode = nullptr) {
        return WaitForExit(process, milliseconds, exitCode);
    }
};

// --- Bad input: a message that names the problem, then the exit code ---

TEST(StandinMessages, BadInputIsNamedAndEndsWithItsCodeOnceDismissed) {
    TempFolder folder(L"standin-bad");
    const std::wstring missing = folder.path + L"missing.conf";
    const std::wstring asFolder = folder.path.substr(0, folder.path.size() - 1);
    const struct {
        const char* name;
        std::wstring params;
        DWORD exitCode;
        std::vector<std::wstring> shown; // each somewhere in the message
    } cases[] = {
        {"no -conf", L"-noconsole -exit", 2, {L"command line", L"-noconsole -exit", L"-conf"}},
        {"unknown option", L"-fullscreen -conf x.conf", 2, {L"command line", L"-fullscreen"}},
        {"missing configuration",
         L"-noconsole -exit -conf " + Quoted(missing),
         3,
         {L"configuration cannot be read", missing}},
        {"configuration is a folder",
         L"-conf " + Quoted(asFolder),
         3,
         {L"configuration cannot be read", asFolder}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Standin standin(c.params);
        HWND box = WaitForWindowOfClass(standin.process.id, L"#32770", WindowWait);
        ASSERT_TRUE(box) << "no message window";
        wchar_t title[128] = {};
        GetWindowTextW(box, title, 128);
        EXPECT_EQ(std::wstring(title), kStandinTitle);
        std::wstring text;
        for (const ChildInfo& child : ListChildren(box))
            if (child.className == L"Static") text += child.text;
        for (const std::wstring& part : c.shown)
            EXPECT_NE(text.find(part), std::wstring::npos)
                << Utf8(part) << " not in: " << Utf8(text);
        EXPECT_FALSE(standin.EndsWithin(300)) << "ended before the message was dismissed";
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        DWORD exitCode = 0xDEAD;
        ASSERT_TRUE(standin.EndsWithin(ExitWait, &exitCode));
        EXPECT_EQ(exitCode, c.exitCode);
    }
}

// --- The scene ---

class StandinSceneWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::wstring config = folder.path + L"dosbox.conf";
        ASSERT_TRUE(WriteBytes(config, "[sdl]\r\nfullscreen=true\r\n[autoexec]\r\nexit\r\n"));
        params = L"-noconsole -exit -conf " + Quoted(config);
        screen = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                  GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                  GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
        // The pointer rests in the middle before the saver starts.
        centre = {(screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2};
        SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, centre.x, centre.y);
        Sleep(100);
    }
    // Starts the stand-in and waits until its window covers the virtual screen.
    HWND StartScene(Standin& standin) {
        HWND window = WaitForWindowOfClass(standin.process.id, kStandinClass, WindowWait);
        if (window) WaitUntil([&] { return SameRect(WindowRect(window), screen); }, WindowWait);
        if (window) WaitForInputIdle(standin.process.handle, WindowWait);
        return window;
    }
    TempFolder folder{L"standin-scene"};
    std::wstring params;
    RECT screen = {};
    POINT centre = {};
};

TEST_F(StandinSceneWindow, CoversTheVirtualScreenHidesThePointerAndAnimates) {
    // Run on a wide screen too (wide-screen.sh), where it must really be wide.
    if (const char* wide = getenv("BRIMWATER_WIDE_SCREEN_WIDTH")) {
        ASSERT_EQ(screen.right - screen.left, atoi(wide)) << "the wide screen is not there";
    }
    Standin standin(params);
    HWND window = StartScene(standin);
    ASSERT_TRUE(window) << "no scene window";
    EXPECT_TRUE(SameRect(WindowRect(window), screen))
        << "the window is at " << Describe(WindowRect(window)) << ", the virtual screen "
        << Describe(screen);

    // A small movement over the window (too small to end it) makes it choose
    // the pointer's shape: none, and the pointer stays hidden.
    SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, centre.x + 2, centre.y);
    CURSORINFO cursor = {};
    cursor.cbSize = sizeof(cursor);
    EXPECT_TRUE(WaitUntil(
        [&] {
            return GetCursorInfo(&cursor) && !(cursor.flags & CURSOR_SHOWING) &&
                   cursor.hCursor == nullptr;
        },
        5000))
        << "the pointer shows: flags " << cursor.flags << ", cursor " << cursor.hCursor;

    const int width = screen.right - screen.left, height = screen.bottom - screen.top;
    const std::vector<DWORD> first = CaptureScreenArea(screen.left, screen.top, width, height);
    Sleep(500);
    const std::vector<DWORD> second = CaptureScreenArea(screen.left, screen.top, width, height);
    ASSERT_EQ(first.size(), second.size());
    size_t changed = 0;
    for (size_t i = 0; i < first.size(); ++i)
        changed += first[i] != second[i];
    EXPECT_GT(changed, first.size() / 100) << "the scene does not move";
    EXPECT_LT(changed, first.size() / 2) << "the whole picture changed: it must not flash";
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(SameRect(WindowRect(window), screen));
    EXPECT_EQ(WaitForWindowOfClass(standin.process.id, kStandinClass, 0), window);
    EXPECT_TRUE(SaveScreenshot(ScreenshotFolder() + L"standin_scene.png"));
}

TEST_F(StandinSceneWindow, EndsOnAKeyAClickOrAClearMovementOnly) {
    const struct {
        const char* name;
        int nudge; // pixels the pointer moves first, which must not end it
        void (*input)(HWND window, POINT centre);
    } cases[] = {
        {"key", 0, [](HWND window, POINT) { PressKey(window, VK_SPACE); }},
        {"click", 0, [](HWND, POINT c) { ClickAt(c.x, c.y); }},
        {"clear movement after a small one", 5,
         [](HWND, POINT c) { SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, c.x + 60, c.y); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, centre.x, centre.y);
        Standin standin(params);
        HWND window = StartScene(standin);
        ASSERT_TRUE(window);
        if (c.nudge) {
            SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, centre.x + c.nudge, centre.y);
            EXPECT_FALSE(standin.EndsWithin(700)) << "a small movement ended it";
        }
        c.input(window, centre);
        DWORD exitCode = 0xDEAD;
        EXPECT_TRUE(standin.EndsWithin(ExitWait, &exitCode));
        EXPECT_EQ(exitCode, 0u);
    }
}

// --- The sound setting, heard ---

// The sound device is a file here: the test build points ALSA's default
// device, which Wine plays to, at a file that records what is played.
TEST_F(StandinSceneWindow, PlaysTheSeaOnlyWhenTheSettingsFileSaysSo) {
    const std::wstring recording = ArtefactPath("BRIMWATER_SOUND_RECORDING");
    ASSERT_TRUE(CreateDirectoryW((folder.path + L"WINDOWS").c_str(), nullptr));
    const std::wstring settings = folder.path + L"WINDOWS\\PLOVERIX.INI";
    const struct {
        const char* name;
        const char* content; // null: no settings file
        bool heard;
    } cases[] = {
        {"on", "[ScreenSaver.Glimmerfolk]\r\nWaves=1\r\nSounds=1\r\n", true},
        {"off", "[ScreenSaver.Glimmerfolk]\r\nWaves=1\r\nSounds=0\r\n", false},
        {"last line off", "Sounds=1\nSounds=0\n", false},
        {"no settings file", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW(recording.c_str());
        DeleteFileW(settings.c_str());
        if (c.content) {
            ASSERT_TRUE(WriteBytes(settings, c.content));
        }
        Standin standin(params);
        ASSERT_TRUE(StartScene(standin));
        // Long enough for the device to start; silence has to last that long too.
        std::string played;
        WaitUntil([&] { return (played = ReadBytes(recording)).size() > 44100; }, 4000);
        KillProgram(standin.process);
        int loudest = 0;
        for (size_t i = 0; i + 1 < played.size(); i += 2)
            loudest = std::max(
                loudest, std::abs(int(int16_t(uint8_t(played[i]) | uint8_t(played[i + 1]) << 8))));
        if (c.heard) {
            EXPECT_GT(loudest, 300) << played.size() << " bytes played";
        } else {
            EXPECT_EQ(loudest, 0) << played.size() << " bytes played";
        }
    }
}
} // namespace
