// The default kit's saver as Windows runs it: the installed launcher starts
// the real emulator, whose start-up lines run our WIN.COM. Seen from outside:
// the emulator's command line, the scene in its window, the end on a key, a
// click or a clear mouse movement (not on a jitter) with the emulator ending
// by itself, and the sea's sound as the settings file says.
#include "e2e.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
const DWORD WindowWait = 30000;
// The emulator ends within a few seconds of the DOS program; without a
// window manager Wine takes about two of them to withdraw its window.
const DWORD ExitWait = 8000;
// WIN.COM lets the mouse settle for a second after it starts.
const DWORD SettleWait = 2000;

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        c = towlower(c);
    return text;
}

// Every running process whose executable has that name.
std::vector<DWORD> ProcessesNamed(const std::wstring& name) {
    std::vector<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        if (Lower(entry.szExeFile) == Lower(name)) found.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return found;
}

// The command line a running process was given, read from its process
// parameters as the process itself sees them.
std::wstring CommandLineOf(HANDLE process) {
    PROCESS_BASIC_INFORMATION basic = {};
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof(basic),
                                  nullptr) != 0)
        return L"(no process information)";
    PEB peb = {};
    RTL_USER_PROCESS_PARAMETERS parameters = {};
    if (!ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof(peb), nullptr) ||
        !ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof(parameters),
                           nullptr))
        return L"(unreadable)";
    std::wstring text(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
    if (!text.empty() && !ReadProcessMemory(process, parameters.CommandLine.Buffer, &text[0],
                                            parameters.CommandLine.Length, nullptr))
        return L"(unreadable)";
    return text;
}

struct Colour {
    double r = 0, g = 0, b = 0;
};

// The mean colour of a band of rows of a capture.
Colour MeanOf(const std::vector<DWORD>& pixels, int width, const RECT& area) {
    Colour mean;
    double count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const DWORD p = pixels[size_t(y) * width + x];
            mean.r += p >> 16 & 255;
            mean.g += p >> 8 & 255;
            mean.b += p & 255;
            ++count;
        }
    if (count) {
        mean.r /= count;
        mean.g /= count;
        mean.b /= count;
    }
    return mean;
}

std::string Describe(const Colour& c) {
    return "(" + std::to_string(int(c.r)) + "," + std::to_string(int(c.g)) + "," +
           std::to_string(int(c.b)) + ")";
}

// Where the scene stands in a capture: the box round every pixel that is not
// black (the emulator centres its picture on a screen it cannot resize).
RECT SceneBox(const std::vector<DWORD>& pixels, int width, int height) {
    RECT box = {width, height, 0, 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const DWORD p = pixels[size_t(y) * width + x];
            if ((p >> 16 & 255) + (p >> 8 & 255) + (p & 255) < 48) continue;
            box.left = std::min<LONG>(box.left, x);
            box.top = std::min<LONG>(box.top, y);
            box.right = std::max<LONG>(box.right, x + 1);
            box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box;
}

// Rows of the scene, as shares of its height from the top.
RECT Band(const RECT& box, double from, double to) {
    const LONG h = box.bottom - box.top;
    return {box.left, box.top + LONG(h * from), box.right, box.top + LONG(h * to)};
}

// Why the capture is not the scene in its first minutes, or empty when it is:
// a blue sky at the top warming to gold over the horizon, and a darker blue
// sea below it (the horizon lies at 62% of the height).
std::string NotTheScene(const std::vector<DWORD>& pixels, int width, int height) {
    const RECT box = SceneBox(pixels, width, height);
    // 320 x 200 shown at 640 x 400, however the emulator places it: the whole
    // picture, not a part drawn so far.
    const LONG w = box.right - box.left, h = box.bottom - box.top;
    if (w < width / 3 || h * 16 < w * 9 || h * 16 > w * 11)
        return "no whole picture in the window: it covers " + ::Describe(box);
    const Colour top = MeanOf(pixels, width, Band(box, 0.02, 0.20));
    const Colour overHorizon = MeanOf(pixels, width, Band(box, 0.48, 0.60));
    const Colour sea = MeanOf(pixels, width, Band(box, 0.75, 0.98));
    const std::string seen = "top of the sky " + Describe(top) + ", over the horizon " +
                             Describe(overHorizon) + ", the sea " + Describe(sea);
    if (!(top.b > top.r && top.b > top.g)) return "the top of the sky is not blue: " + seen;
    if (!(overHorizon.r > overHorizon.b + 40 && overHorizon.g > overHorizon.b))
        return "the sky over the horizon is not warm: " + seen;
    if (!(sea.b > sea.r && sea.b > sea.g)) return "the sea is not blue: " + seen;
    const double seaLight = sea.r + sea.g + sea.b;
    if (!(overHorizon.r + overHorizon.g + overHorizon.b > seaLight * 1.5))
        return "the sea is not darker than the sky over it: " + seen;
    return "";
}

// A click where the pointer stands, without moving it.
void ClickInPlace() {
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, inputs, sizeof(INPUT));
}

// A move of the pointer by so many pixels from where it stands, as a mouse
// reports it: the emulator holds the pointer and reads only its motion.
void MovePointerBy(int dx, int dy) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_MOVE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    SendInput(1, &input, sizeof(input));
    Sleep(30);
}

std::wstring SettingsFile() { return PrefixDataFolder() + L"WINDOWS\\PLOVERIX.INI"; }

class SaverInEmulator : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        Installed = ResetInstallState();
        if (Installed.empty()) Installed = InstallWithInstaller();
        CarriedSettings = ReadBytes(SettingsFile());
    }
    void SetUp() override { ASSERT_EQ(Installed, ""); }
    void TearDown() override {
        if (emulator.process.handle) KillProgram(emulator.process);
        WriteBytes(SettingsFile(), CarriedSettings);
    }

    // Runs the installed saver with /s as Windows does, from the system
    // folder, and holds the emulator it starts; true once its window shows.
    bool StartSaver() {
        const std::wstring saver = PrefixSystemFolder() + L"Brimwater.scr";
        Process launcher;
        if (!StartProgram(saver, L"/s", launcher, PrefixSystemFolder())) return false;
        DWORD launcherExit = 0xDEAD;
        EXPECT_TRUE(WaitForExit(launcher, WindowWait, &launcherExit)) << "the launcher did not end";
        EXPECT_EQ(launcherExit, 0u);
        std::vector<DWORD> emulators;
        WaitUntil([&] { return !(emulators = ProcessesNamed(L"DOSBox.exe")).empty(); }, WindowWait);
        EXPECT_EQ(emulators.size(), 1u) << "not one emulator running";
        if (emulators.empty()) return false;
        emulator.process.id = emulators[0];
        emulator.process.handle = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE |
                                                  PROCESS_QUERY_INFORMATION | PROCESS_VM_READ,
                                              FALSE, emulators[0]);
        if (!emulator.process.handle) return false;
        WaitUntil(
            [&] {
                window = FindWindowW(L"SDL_app", nullptr);
                return window && IsWindowVisible(window);
            },
            WindowWait);
        return window != nullptr;
    }

    // The emulator's window as the user sees it, row by row.
    std::vector<DWORD> Capture(int* width, int* height) {
        const RECT r = WindowRect(window);
        *width = r.right - r.left;
        *height = r.bottom - r.top;
        return CaptureScreenArea(r.left, r.top, *width, *height);
    }

    // Waits until the window shows the scene; empty then, else why not.
    std::string WaitForScene() {
        std::string why = "no capture";
        WaitUntil(
            [&] {
                int width = 0, height = 0;
                const std::vector<DWORD> pixels = Capture(&width, &height);
                why = width > 0 && height > 0 ? NotTheScene(pixels, width, height) : "no window";
                return why.empty();
            },
            WindowWait);
        return why;
    }

    // The emulator ends by itself with code 0 and leaves no process behind.
    void ExpectEmulatorEndsByItself() {
        DWORD exitCode = 0xDEAD;
        EXPECT_TRUE(WaitForExit(emulator.process, ExitWait, &exitCode))
            << "the emulator did not end by itself";
        EXPECT_EQ(exitCode, 0u);
        EXPECT_TRUE(WaitUntil([] { return ProcessesNamed(L"DOSBox.exe").empty(); }, ExitWait))
            << "an emulator process is left";
    }

    static std::string Installed;
    static std::string CarriedSettings;
    StartedProgram emulator;
    HWND window = nullptr;
};
std::string SaverInEmulator::Installed;
std::string SaverInEmulator::CarriedSettings;

TEST_F(SaverInEmulator, StartsTheEmulatorShowsTheMovingSceneAndEndsOnAKey) {
    ASSERT_TRUE(StartSaver());
    const std::wstring folder = PrefixDataFolder();
    EXPECT_EQ(CommandLineOf(emulator.process.handle),
              L"\"" + folder + L"DOSBox.exe\"  -noconsole -exit -conf \"" + folder +
                  L"dosbox.conf\" ");

    const std::string notScene = WaitForScene();
    EXPECT_EQ(notScene, "") << "the window does not show the scene";
    // What changes from now on is the scene's own motion.
    Sleep(SettleWait);
    int width = 0, height = 0;
    const std::vector<DWORD> first = Capture(&width, &height);
    Sleep(500);
    const std::vector<DWORD> second = Capture(&width, &height);
    ASSERT_EQ(first.size(), second.size());
    size_t changed = 0;
    for (size_t i = 0; i < first.size(); ++i)
        changed += first[i] != second[i];
    const RECT box = SceneBox(first, width, height);
    const size_t scene = size_t(box.right - box.left) * size_t(box.bottom - box.top);
    EXPECT_GT(changed, scene / 100) << "the scene does not move: " << changed << " pixels changed";
    EXPECT_TRUE(SaveScreenshot(ScreenshotFolder() + L"dos_saver_scene.png"));

    PressKey(window, VK_SPACE);
    ExpectEmulatorEndsByItself();
}

TEST_F(SaverInEmulator, EndsOnAClickOrAClearMovementButNotOnAJitter) {
    const struct {
        const char* name;
        void (*input)();
    } cases[] = {
        {"click", [] { ClickInPlace(); }},
        {"clear movement", [] { MovePointerBy(60, 0); }},
        {"clear movement downwards", [] { MovePointerBy(0, 40); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(StartSaver());
        ASSERT_EQ(WaitForScene(), "");
        Sleep(SettleWait);
        // A jitter to and fro, and a small step: none of them ends it.
        MovePointerBy(3, 2);
        Sleep(300);
        MovePointerBy(-3, -2);
        Sleep(300);
        MovePointerBy(0, 3);
        EXPECT_EQ(WaitForSingleObject(emulator.process.handle, 1500), DWORD(WAIT_TIMEOUT))
            << "a jitter of a few pixels ended it";
        c.input();
        ExpectEmulatorEndsByItself();
        if (emulator.process.handle) KillProgram(emulator.process);
    }
}

// The pixel three eighths of the way across and down the emulator's window,
// which is sky in the scene's first minutes and black once the program has
// set text mode again; CLR_INVALID when the window has gone.
COLORREF SkyPixel(HWND window) {
    RECT r = {};
    if (!IsWindow(window) || !IsWindowVisible(window) || !GetClientRect(window, &r))
        return CLR_INVALID;
    POINT sky = {r.right * 3 / 8, r.bottom * 3 / 8};
    ClientToScreen(window, &sky);
    return ScreenPixel(sky.x, sky.y);
}

double MillisecondsSince(const LARGE_INTEGER& start) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// A key or a click ends the scene promptly: from the moment the input is
// sent until the window no longer shows the sky, each time. The emulator
// looks for input only every so often while the program halts; a look once
// a second would miss the bound nearly every time, so the median of six
// is held to it, and the slowest to a bound that still catches such a look
// against a stall of a loaded machine.
TEST_F(SaverInEmulator, EndsWithinATenthOfASecondOfAKeyOrAClick) {
    const double Bound = 100, SlowestBound = 250;
    const struct {
        const char* name;
        void (*input)();
    } cases[] = {
        {"key", [] { SendKeyStroke(VK_SPACE); }},
        {"click", [] { ClickInPlace(); }},
    };
    std::vector<double> delays;
    for (int round = 0; round < 3; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(StartSaver());
            ASSERT_EQ(WaitForScene(), "");
            Sleep(SettleWait);
            SetForegroundWindow(window);
            ASSERT_NE(SkyPixel(window), RGB(0, 0, 0)) << "no sky where it is looked for";
            LARGE_INTEGER sent;
            QueryPerformanceCounter(&sent);
            c.input();
            double delay = -1;
            while (MillisecondsSince(sent) < 5000) {
                const COLORREF sky = SkyPixel(window);
                if (sky == RGB(0, 0, 0) || sky == CLR_INVALID) {
                    delay = MillisecondsSince(sent);
                    break;
                }
                Sleep(1);
            }
            EXPECT_GE(delay, 0) << "the scene did not end within 5 s";
            if (delay >= 0) delays.push_back(delay);
            ExpectEmulatorEndsByItself();
            if (emulator.process.handle) KillProgram(emulator.process);
        }
    }
    ASSERT_EQ(delays.size(), 6u);
    std::string seen;
    for (double d : delays)
        seen += std::to_string(int(d)) + " ms ";
    std::sort(delays.begin(), delays.end());
    const double median = (delays[2] + delays[3]) / 2;
    EXPECT_LE(median, Bound) << "from input to the end of the scene: " << seen;
    EXPECT_LE(delays.back(), SlowestBound) << "from input to the end of the scene: " << seen;
    std::printf("from input to the end of the scene: %s\n", seen.c_str());
}

// The sound device is a file here: the test build points ALSA's default
// device, which Wine plays to, at a file that records what is played.
TEST_F(SaverInEmulator, PlaysTheSeaOnlyWhenTheSettingsFileSaysSo) {
    const std::wstring recording = ArtefactPath("BRIMWATER_SOUND_RECORDING");
    std::string oversized(70000, 'x');
    for (size_t i = 100; i < oversized.size(); i += 100)
        oversized[i] = '\n';
    oversized += "\r\nSounds=1\r\n";
    const struct {
        const char* name;
        const char* content; // null: no settings file
        bool heard;
    } cases[] = {
        {"as carried", "", true},
        {"off", "[ScreenSaver.Glimmerfolk]\r\nWaves=1\r\nSounds=0\r\n", false},
        {"the last line off", "Sounds=1\nSounds=0\n", false},
        {"no settings file", nullptr, false},
        {"over 64 KB, on at its end", oversized.c_str(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW(recording.c_str());
        DeleteFileW(SettingsFile().c_str());
        if (c.content) {
            ASSERT_TRUE(
                WriteBytes(SettingsFile(), *c.content ? std::string(c.content) : CarriedSettings));
        }
        ASSERT_TRUE(StartSaver());
        ASSERT_EQ(WaitForScene(), "");
        // Long enough for the card to start; silence has to last as long.
        Sleep(4000);
        PressKey(window, VK_SPACE);
        ExpectEmulatorEndsByItself();
        if (emulator.process.handle) KillProgram(emulator.process);
        const std::string played = ReadBytes(recording);
        int loudest = 0;
        for (size_t i = 0; i + 1 < played.size(); i += 2)
            loudest = std::max(
                loudest, std::abs(int(int16_t(uint8_t(played[i]) | uint8_t(played[i + 1]) << 8))));
        EXPECT_GT(played.size(), 44100u) << "the emulator played nothing at all";
        if (c.heard) {
            EXPECT_GT(loudest, 300) << played.size() << " bytes played";
        } else {
            EXPECT_EQ(loudest, 0) << played.size() << " bytes played";
        }
    }
}
} // namespace
