// The default kit's saver as Windows runs it: the installed launcher starts
// the real emulator, whose start-up lines run our WIN.COM. Seen from outside:
// the emulator's command line, the scene in its window, the end on a key, a
// click or a clear mouse movement (not on a jitter) with the emulator ending
// by itself, and the sea's sound as the settings file says.
#include "e2e.h"
extern "C" {
#include "scene.h"
}
#include "temp_folder.h"
#include "unix_side.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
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

// The scene's first picture as WIN.COM draws it before anything moves (the
// carried start-up line starts it at second 0), in the colours the emulator
// shows for the 6-bit values WIN.COM gives its card; row by row, 320 x 200.
struct FirstPicture {
    std::vector<DWORD> pixels;
    std::unordered_set<DWORD> colours; // each within a step either way
};

FirstPicture DrawFirstPicture() {
    static uint8_t dac[768];
    static uint8_t row[SCENE_WIDTH];
    SceneInit();
    ScenePalette(0, dac);
    SceneBeginPass(0);
    DWORD colour[256];
    FirstPicture picture;
    for (int i = 0; i < 256; ++i) {
        colour[i] = 0;
        for (int k = 0; k < 3; ++k)
            colour[i] = colour[i] << 8 | DWORD(dac[i * 3 + k] << 2 | dac[i * 3 + k] >> 4);
        // The scene's sums are floats, here and on DOS.
        for (int dr = -4; dr <= 4; ++dr)
            for (int dg = -4; dg <= 4; ++dg)
                for (int db = -4; db <= 4; ++db) {
                    const int r = int(colour[i] >> 16) + dr, g = int(colour[i] >> 8 & 255) + dg,
                              b = int(colour[i] & 255) + db;
                    if (r >= 0 && r < 256 && g >= 0 && g < 256 && b >= 0 && b < 256)
                        picture.colours.insert(DWORD(r << 16 | g << 8 | b));
                }
    }
    for (int y = 0; y < SCENE_HEIGHT; ++y) {
        SceneDrawRow(y, row);
        for (int x = 0; x < SCENE_WIDTH; ++x)
            picture.pixels.push_back(colour[row[x]]);
    }
    return picture;
}

// The emulator's own screens are drawn in the 16 colours of text mode, whose
// channels are each 0, 0x55, 0xAA or 0xFF.
bool IsTextModeColour(DWORD c) {
    for (int shift = 0; shift < 24; shift += 8) {
        const DWORD v = c >> shift & 255;
        if (v != 0 && v != 0x55 && v != 0xAA && v != 0xFF) return false;
    }
    return true;
}

bool Near(DWORD a, DWORD b, int by) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int(a >> shift & 255) - int(b >> shift & 255)) > by) return false;
    return true;
}

// One frame of the start, seen in the middle of the screen where the
// emulator shows the 320 x 200 picture at 640 x 400: the picture's rows it
// shows as drawn (nearly every pixel as on the host), the rows that show
// something else in colours that are not text mode's, and the pixels in
// colours neither text mode nor the scene has.
struct StartFrame {
    int sceneRows = 0, otherRows = 0;
    int litRows = 0; // not the picture's, and not black, in any colours
    size_t foreign = 0;
    DWORD firstForeign = 0;
    size_t blue = 0; // the emulator's banner's background
};

StartFrame Examine(const std::vector<DWORD>& pixels, int width, int height,
                   const FirstPicture& picture) {
    StartFrame seen;
    if (width < 2 * SCENE_WIDTH || height < 2 * SCENE_HEIGHT) return seen;
    const int left = (width - 2 * SCENE_WIDTH) / 2, top = (height - 2 * SCENE_HEIGHT) / 2;
    for (DWORD p : pixels)
        seen.blue += p == 0x0000AA;
    for (int y = 0; y < SCENE_HEIGHT; ++y) {
        int same = 0, coloured = 0, lit = 0;
        for (int x = 0; x < SCENE_WIDTH; ++x)
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const DWORD p = pixels[size_t(top + 2 * y + dy) * width + left + 2 * x + dx];
                    same += Near(p, picture.pixels[size_t(y) * SCENE_WIDTH + x], 8);
                    lit += !Near(p, 0, 8);
                    if (IsTextModeColour(p)) continue;
                    ++coloured;
                    if (!picture.colours.count(p) && !seen.foreign++) seen.firstForeign = p;
                }
        const int all = 4 * SCENE_WIDTH;
        if (same * 100 >= all * 95) {
            ++seen.sceneRows;
            continue;
        }
        seen.otherRows += coloured * 20 > all;
        seen.litRows += lit * 20 > all;
    }
    return seen;
}

std::string Hex(DWORD c) {
    char text[16];
    snprintf(text, sizeof(text), "#%06lX", static_cast<unsigned long>(c));
    return text;
}

// One key pressed and released alone, as a keyboard sends it: the emulator
// reads the scan code (with the extended flag for the right-hand Ctrl).
void PressAlone(HWND window, WORD virtualKey, WORD scan, bool extended) {
    SetForegroundWindow(window);
    INPUT inputs[2] = {};
    for (int i = 0; i < 2; ++i) {
        inputs[i].type = INPUT_KEYBOARD;
        inputs[i].ki.wVk = virtualKey;
        inputs[i].ki.wScan = scan;
        inputs[i].ki.dwFlags = (extended ? KEYEVENTF_EXTENDEDKEY : 0) | (i ? KEYEVENTF_KEYUP : 0);
    }
    SendInput(2, inputs, sizeof(INPUT));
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

// A move of the pointer by so many pixels as the X server's own input, which
// the emulator's window receives once, as from a mouse.
bool MoveMouseBy(int dx, int dy) {
    const bool moved = RunUnixScript(L"xdotool mousemove_relative -- " + std::to_wstring(dx) +
                                     L" " + std::to_wstring(dy));
    Sleep(30);
    return moved;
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
        KillProgram(launcher.process);
        WriteBytes(SettingsFile(), CarriedSettings);
    }

    // Runs the installed saver with /s as Windows does, from the system
    // folder, and holds the emulator it starts; true once its window shows.
    bool StartSaver() {
        const std::wstring saver = PrefixSystemFolder() + L"Brimwater.scr";
        KillProgram(launcher.process);
        if (!StartProgram(saver, L"/s", launcher.process, PrefixSystemFolder())) return false;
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

    // What the emulator draws: the window without a caption or frame, which
    // it has for a moment before it goes full screen.
    std::vector<DWORD> CaptureDrawing(int* width, int* height, RECT* area) {
        const POINT origin = ClientOrigin(window);
        const SIZE size = ClientSize(window);
        *area = {origin.x, origin.y, origin.x + size.cx, origin.y + size.cy};
        *width = size.cx;
        *height = size.cy;
        return CaptureScreenArea(origin.x, origin.y, size.cx, size.cy);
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

    // Waits until the scene moves: its clock, and its first second, begin
    // only after the picture is drawn and the sea's sound is made. True then.
    bool WaitForSceneToMove() {
        int width = 0, height = 0;
        const std::vector<DWORD> first = Capture(&width, &height);
        return WaitUntil(
            [&] {
                int w = 0, h = 0;
                const std::vector<DWORD> now = Capture(&w, &h);
                if (now.size() != first.size()) return false;
                size_t changed = 0;
                for (size_t i = 0; i < now.size(); ++i)
                    changed += now[i] != first[i];
                return changed > now.size() / 200;
            },
            WindowWait);
    }

    // The emulator ends by itself with code 0 and leaves no process behind;
    // the saver, which lives as long as its emulator, ends with it (where a
    // test started the emulator through the saver).
    void ExpectEmulatorEndsByItself() {
        DWORD exitCode = 0xDEAD;
        EXPECT_TRUE(WaitForExit(emulator.process, ExitWait, &exitCode))
            << "the emulator did not end by itself";
        EXPECT_EQ(exitCode, 0u);
        if (launcher.process.handle) {
            exitCode = 0xDEAD;
            EXPECT_TRUE(WaitForExit(launcher.process, ExitWait, &exitCode))
                << "the saver did not end with its emulator";
            EXPECT_EQ(exitCode, 0u);
        }
        EXPECT_TRUE(WaitUntil([] { return ProcessesNamed(L"DOSBox.exe").empty(); }, ExitWait))
            << "an emulator process is left";
    }

    static std::string Installed;
    static std::string CarriedSettings;
    StartedProgram launcher, emulator;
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

// From the emulator's own screens straight to the scene, drawn from the top
// in its own colours. Once the emulator's banner has shown, every frame until
// the picture stands whole shows the banner, or the picture's rows as drawn
// and black: never the scene's data as text characters (the emulator takes
// a while to switch its drawing to a new mode), nor in colours that are not
// the scene's; once the banner has gone, not even in text mode's colours.
TEST_F(SaverInEmulator, StartsWithNoFrameOfTextOrOfForeignColours) {
    const FirstPicture picture = DrawFirstPicture();
    ASSERT_TRUE(StartSaver());
    int frames = 0, bannerFrames = 0, drawingFrames = 0, textFrames = 0, foreignFrames = 0;
    int mostRows = 0;
    DWORD longestGap = 0, last = GetTickCount();
    std::string firstText, firstForeign;
    const DWORD until = GetTickCount() + WindowWait;
    // Up to the picture drawn nearly whole: the sea's colours move from then on.
    while (mostRows < SCENE_HEIGHT * 9 / 10 && GetTickCount() < until) {
        int width = 0, height = 0;
        RECT area = {};
        const std::vector<DWORD> pixels = CaptureDrawing(&width, &height, &area);
        const DWORD now = GetTickCount();
        longestGap = std::max(longestGap, now - last);
        last = now;
        ++frames;
        const StartFrame seen = Examine(pixels, width, height, picture);
        const bool banner = seen.blue * 20 >= pixels.size();
        if (!bannerFrames && !banner) continue; // the logo
        ++bannerFrames;
        const int notPicture = banner ? seen.otherRows : seen.litRows;
        mostRows = std::max(mostRows, seen.sceneRows);
        drawingFrames += seen.sceneRows > 0;
        const std::string what = "frame " + std::to_string(frames) + ": " +
                                 std::to_string(seen.sceneRows) + " rows of the picture, " +
                                 std::to_string(notPicture) + " rows of something else, " +
                                 std::to_string(seen.foreign) + " pixels in other colours";
        // A row drawn while the emulator shows the frame may be torn.
        if (notPicture > 2 && !textFrames++) {
            firstText = what;
            SaveScreenArea(ScreenshotFolder() + L"dos_saver_start_text.png", area);
        }
        if (seen.foreign > 2 * 2 * SCENE_WIDTH && !foreignFrames++) {
            firstForeign = what + " (" + Hex(seen.firstForeign) + " first)";
            SaveScreenArea(ScreenshotFolder() + L"dos_saver_start_colours.png", area);
        }
    }
    EXPECT_GT(bannerFrames, 0) << "the emulator's banner never showed";
    EXPECT_GE(mostRows, SCENE_HEIGHT * 9 / 10) << "the picture was never seen drawn";
    // Frames that show the picture while it is drawn: a start seen as it goes.
    EXPECT_GT(drawingFrames, 2) << frames << " frames captured";
    EXPECT_LE(longestGap, 100u) << "the captures came too far apart to see a frame";
    EXPECT_EQ(textFrames, 0) << "the first: " << firstText;
    EXPECT_EQ(foreignFrames, 0) << "the first: " << firstForeign;
    PressKey(window, VK_SPACE);
    ExpectEmulatorEndsByItself();
}

// Any key ends the scene: also Shift, Ctrl and Alt alone, which leave
// nothing in the BIOS's key buffer.
TEST_F(SaverInEmulator, EndsOnAnyKeyAloneShiftCtrlAndAltToo) {
    const struct {
        const char* name;
        WORD virtualKey, scan;
        bool extended;
    } cases[] = {
        {"Space", VK_SPACE, 0x39, false},       {"the letter A", 'A', 0x1E, false},
        {"Left Shift", VK_LSHIFT, 0x2A, false}, {"Right Ctrl", VK_RCONTROL, 0x1D, true},
        {"Left Alt", VK_LMENU, 0x38, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(StartSaver());
        ASSERT_EQ(WaitForScene(), "");
        PressAlone(window, c.virtualKey, c.scan, c.extended);
        ExpectEmulatorEndsByItself();
        if (emulator.process.handle) KillProgram(emulator.process);
    }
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

// The movement rule's edges: the emulator's driver counts one mickey for each
// pixel the pointer moves (its default rate and sensitivity, as WIN.COM
// leaves them), and WIN.COM ends on 10 either way. A move in the scene's
// first second, from when it starts to move, is not counted, so that the
// mouse may settle.
TEST_F(SaverInEmulator, EndsOnAMoveOfTenPixelsButNotOnNineNorInTheFirstSecond) {
    const struct {
        const char* name;
        int dx, dy;
        bool settled, ends;
    } cases[] = {
        {"9 to the right", 9, 0, true, false},
        {"10 to the right", 10, 0, true, true},
        {"9 up", 0, -9, true, false},
        {"10 up", 0, -10, true, true},
        {"10 down", 0, 10, true, true},
        {"40 to the left in the first second", -40, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Under Wine the emulator now and then receives one move of the X
        // server's twice (WIN.COM read 18 for a move of 9, about once in six
        // moves): a move that should keep the scene is tried up to three
        // times. One that should end it ends it either way, so a move of 10
        // seen as 20 could hide a threshold over 10: three such cases.
        int tries = 0;
        bool kept = false;
        do {
            ++tries;
            ASSERT_TRUE(StartSaver());
            ASSERT_EQ(WaitForScene(), "");
            ASSERT_TRUE(WaitForSceneToMove());
            if (c.settled) Sleep(SettleWait);
            ASSERT_TRUE(MoveMouseBy(c.dx, c.dy));
            if (c.ends) break;
            kept = WaitForSingleObject(emulator.process.handle, 1500) == WAIT_TIMEOUT;
            // Still running, it still ends on a key.
            if (kept) PressKey(window, VK_SPACE);
            ExpectEmulatorEndsByItself();
            if (emulator.process.handle) KillProgram(emulator.process);
        } while (!kept && tries < 3);
        if (c.ends) {
            ExpectEmulatorEndsByItself();
            if (emulator.process.handle) KillProgram(emulator.process);
        } else {
            EXPECT_TRUE(kept) << "the move ended the scene in each of " << tries << " tries";
        }
    }
}

// What WIN.COM leaves for the next program: a configuration of the test's
// own runs a DOS probe before and after it, which writes down the video
// mode, the timer's, the keyboard's and the sound card's vectors, the
// interrupt controller's mask and the timer's rate. The sound is on, as
// carried, so WIN.COM takes every one of them.
TEST_F(SaverInEmulator, LeavesTextModeTheVectorsTheMaskAndTheTimerAsItFoundThem) {
    const std::wstring folder = PrefixDataFolder();
    const std::wstring probe = folder + L"PROBE.COM", conf = folder + L"probe.conf";
    const std::wstring before = folder + L"BEFORE.TXT", after = folder + L"AFTER.TXT";
    for (const std::wstring& file : {before, after})
        DeleteFileW(file.c_str());
    ASSERT_TRUE(CopyFileW(ArtefactPath("BRIMWATER_RESTORE_PROBE").c_str(), probe.c_str(), FALSE));
    const std::string carried = ReadBytes(folder + L"dosbox.conf");
    // The section itself, not its mention in the comments above.
    const size_t autoexec = carried.find("\n[autoexec]");
    ASSERT_NE(autoexec, std::string::npos);
    ASSERT_TRUE(WriteBytes(conf, carried.substr(0, autoexec + 1) +
                                     "[autoexec]\r\n"
                                     "mount c c:\\quillmar\r\n"
                                     "c:\r\n"
                                     "cd windows\r\n"
                                     "c:\\probe c:\\before.txt\r\n"
                                     "win runexit c:\\windows\\ploverix.exe /s\r\n"
                                     "c:\\probe c:\\after.txt\r\n"
                                     "exit\r\n"));
    ASSERT_TRUE(StartProgram(folder + L"DOSBox.exe", L"-noconsole -exit -conf \"" + conf + L"\"",
                             emulator.process, folder));
    ASSERT_TRUE(WaitUntil(
        [&] {
            window = FindWindowW(L"SDL_app", nullptr);
            return window && IsWindowVisible(window);
        },
        WindowWait));
    ASSERT_EQ(WaitForScene(), "");
    ASSERT_TRUE(WaitForSceneToMove());
    // The sound has started by now: its interrupt is the last WIN.COM takes.
    Sleep(SettleWait);
    PressKey(window, VK_SPACE);
    ExpectEmulatorEndsByItself();

    const std::string found = ReadBytes(before), left = ReadBytes(after);
    for (const std::wstring& file : {probe, conf, before, after})
        DeleteFileW(file.c_str());
    EXPECT_EQ(found.rfind("mode=03 ", 0), 0u) << "before: " << found;
    EXPECT_NE(found.find(" timer=bios"), std::string::npos) << "before: " << found;
    EXPECT_EQ(left, found);
}

// The card plays its buffer of two 2 KB halves over and over, and WIN.COM
// refills each half when the card's interrupt says it has been played. With
// no interrupt the card replays the first 4 KB for ever, 4096 samples at
// 11,025 a second, 16,384 at the recording's 44,100: then every stretch of
// the recording as long as that loop is as loud as the next, while the sea
// swells and falls with its waves. The file the sound goes to takes samples
// faster than real time, so the emulator hands it blocks of silence between
// its own: runs of 256 or more zero samples are dropped here. The mean level
// of each loop's length of what is left, in order.
std::vector<int> LevelsOverTheLoop(const std::vector<int16_t>& played) {
    std::vector<int16_t> sound;
    for (size_t i = 0; i < played.size();) {
        size_t end = i;
        while (end < played.size() && played[end] == 0)
            ++end;
        if (end - i < 256) sound.insert(sound.end(), played.begin() + i, played.begin() + end);
        if (end < played.size()) sound.push_back(played[end]);
        i = end + 1;
    }
    const size_t loop = 16384;
    std::vector<int> levels;
    for (size_t at = 0; at + loop <= sound.size(); at += loop) {
        int64_t sum = 0;
        for (size_t i = at; i < at + loop; ++i)
            sum += std::abs(int(sound[i]));
        levels.push_back(int(sum / int64_t(loop)));
    }
    return levels;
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
            // One channel of the two, which carry the same.
            std::vector<int16_t> left;
            for (size_t i = 0; i + 3 < played.size(); i += 4)
                left.push_back(int16_t(uint8_t(played[i]) | uint8_t(played[i + 1]) << 8));
            const std::vector<int> levels = LevelsOverTheLoop(left);
            std::string seen;
            for (int level : levels)
                seen += " " + std::to_string(level);
            ASSERT_GE(levels.size(), 3u) << "too little sound:" << seen;
            // Measured: a replayed buffer within 301 to 385, the sea from about
            // 300 to over 1000 (its first swell).
            const auto range = std::minmax_element(levels.begin(), levels.end());
            EXPECT_GT(*range.second * 2, *range.first * 3)
                << "as loud in every loop's length, as the card's first 4 KB replayed:" << seen;
        } else {
            EXPECT_EQ(loudest, 0) << played.size() << " bytes played";
        }
    }
}
} // namespace
