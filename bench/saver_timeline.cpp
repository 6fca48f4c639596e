// What a user sees from "/s" to the scene and from a key back to the
// desktop, frame by frame. A plain window of the Windows desktop's colour
// stands in for the desktop; the saver is started as Windows starts it, the
// screen is captured as fast as it can be, and each capture is named by what
// it shows: the desktop, black, the scene (sky above sea in the middle) or
// something else (the emulator's logo, its start-up text, a frame in
// between). Three seconds into the scene a key is pressed as a keyboard
// sends it; the captures go on until the saver has ended and the desktop
// has shown for a second. Each change of what the screen shows is printed
// with its time from "/s"; the capture where it happened, and every new
// picture that is none of the named ones, is saved as a quarter-size BMP
// into FOLDER, beside timeline.txt, which lists every capture.
// Usage: saver_timeline.exe SAVER FOLDER
#include "clock.h"

#include <mmsystem.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {
const COLORREF DesktopColour = RGB(58, 110, 165);
const int MaxSaved = 300;
const double SceneShownBeforeKey = 3.0, DesktopShownAtEnd = 1.0, GiveUpAfter = 40.0;

struct Screen {
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    uint32_t* pixels = nullptr;
    HBITMAP bitmap = nullptr;
    Screen() {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&pixels),
                                  nullptr, 0);
        SelectObject(memory, bitmap);
    }
    void Capture() { BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY); }
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

struct Mean {
    double r = 0, g = 0, b = 0;
};

Mean MeanOf(const Screen& s, int left, int top, int right, int bottom) {
    Mean m;
    double n = 0;
    for (int y = top; y < bottom; y += 2)
        for (int x = left; x < right; x += 2) {
            const uint32_t p = s.At(x, y);
            m.r += p >> 16 & 255;
            m.g += p >> 8 & 255;
            m.b += p & 255;
            ++n;
        }
    if (n) m.r /= n, m.g /= n, m.b /= n;
    return m;
}

// What the capture shows, by the picture the emulator centres at 640 x 400.
std::string Kind(const Screen& s) {
    const int left = (s.width - 640) / 2, top = (s.height - 400) / 2;
    const Mean whole = MeanOf(s, 0, 0, s.width, s.height);
    const Mean sky = MeanOf(s, left, top + 8, left + 640, top + 80);
    const Mean horizon = MeanOf(s, left, top + 192, left + 640, top + 240);
    const Mean sea = MeanOf(s, left, top + 300, left + 640, top + 392);
    // The margin below the picture: black once the emulator holds the screen,
    // and clear of the emulator's window, which opens at the top left.
    const Mean margin = MeanOf(s, 0, top + 400, s.width, s.height);
    const double wr = GetRValue(DesktopColour), wg = GetGValue(DesktopColour),
                 wb = GetBValue(DesktopColour);
    if (std::abs(margin.r - wr) < 4 && std::abs(margin.g - wg) < 4 && std::abs(margin.b - wb) < 4)
        return std::abs(whole.r - wr) < 4 && std::abs(whole.g - wg) < 4 &&
                       std::abs(whole.b - wb) < 4
                   ? "desktop"
                   : "window on the desktop";
    if (whole.r + whole.g + whole.b < 6) return "black";
    if (sky.b > sky.r && sky.b > sky.g && horizon.r > horizon.b + 40 && sea.b > sea.r &&
        sea.b > sea.g && horizon.r + horizon.g + horizon.b > 1.5 * (sea.r + sea.g + sea.b))
        return "scene";
    return "other";
}

// FNV-1a over every fourth row.
uint64_t Hash(const Screen& s) {
    uint64_t h = 14695981039346656037ull;
    for (int y = 0; y < s.height; y += 4)
        for (int x = 0; x < s.width; ++x)
            h = (h ^ s.At(x, y)) * 1099511628211ull;
    return h;
}

bool SaveQuarter(const Screen& s, const std::wstring& path) {
    const int w = s.width / 4, h = s.height / 4, row = (w * 3 + 3) & ~3;
    std::vector<uint8_t> data(size_t(row) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = s.At(x * 4, (h - 1 - y) * 4);
            uint8_t* d = &data[size_t(y) * row + x * 3];
            d[0] = p & 255, d[1] = p >> 8 & 255, d[2] = p >> 16 & 255;
        }
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof(info);
    info.biWidth = w;
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = 24;
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = DWORD(file.bfOffBits + data.size());
    FILE* out = _wfopen(path.c_str(), L"wb");
    if (!out) return false;
    fwrite(&file, sizeof(file), 1, out);
    fwrite(&info, sizeof(info), 1, out);
    fwrite(data.data(), data.size(), 1, out);
    return fclose(out) == 0;
}

void PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

void PressSpace() {
    INPUT inputs[2] = {};
    for (int i = 0; i < 2; ++i) {
        inputs[i].type = INPUT_KEYBOARD;
        inputs[i].ki.wVk = VK_SPACE;
        inputs[i].ki.wScan = WORD(MapVirtualKeyW(VK_SPACE, MAPVK_VK_TO_VSC));
        inputs[i].ki.dwFlags = i ? KEYEVENTF_KEYUP : 0;
    }
    SendInput(2, inputs, sizeof(INPUT));
}

// The desktop: a borderless window of the desktop's colour over the screen.
HWND ShowDesktop() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = CreateSolidBrush(DesktopColour);
    windowClass.lpszClassName = L"TimelineDesktop";
    RegisterClassW(&windowClass);
    HWND window =
        CreateWindowExW(0, windowClass.lpszClassName, L"Desktop", WS_POPUP | WS_VISIBLE, 0, 0,
                        GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                        nullptr, windowClass.hInstance, nullptr);
    UpdateWindow(window);
    return window;
}
} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: saver_timeline SAVER FOLDER\n");
        return 2;
    }
    timeBeginPeriod(1);
    std::wstring folder = argv[2];
    if (folder.back() != L'\\') folder += L'\\';
    CreateDirectoryW(folder.c_str(), nullptr);
    FILE* timeline = _wfopen((folder + L"timeline.txt").c_str(), L"w");
    if (!timeline) return 1;
    ShowDesktop();
    for (double until = SecondsNow() + 1; SecondsNow() < until;) {
        PumpMessages();
        Sleep(10);
    }

    std::wstring saverFolder = argv[1];
    saverFolder = saverFolder.substr(0, saverFolder.find_last_of(L'\\') + 1);
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\" /s";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION saver = {};
    const double start = SecondsNow();
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        saverFolder.c_str(), &startup, &saver)) {
        std::fprintf(stderr, "could not start the saver, error %lu\n", GetLastError());
        return 1;
    }
    CloseHandle(saver.hThread);

    Screen screen;
    std::string last;
    uint64_t lastHash = 0;
    HANDLE emulator = nullptr;
    double sceneFrom = -1, keyAt = -1, emulatorEnded = -1, saverEnded = -1, desktopFrom = -1;
    int frames = 0, saved = 0;
    for (;;) {
        PumpMessages();
        screen.Capture();
        const double now = SecondsNow() - start;
        const std::string kind = Kind(screen);
        ++frames;
        std::fprintf(timeline, "%8.0f ms  %s\n", now * 1000, kind.c_str());
        // Every new picture between the desktop and the scene is kept, and
        // the first of each kind.
        const uint64_t hash = Hash(screen);
        if (kind != last || (kind == "other" && hash != lastHash && saved < MaxSaved)) {
            if (kind != last) std::printf("%6.0f ms  %s\n", now * 1000, kind.c_str());
            SaveQuarter(screen, folder + L"frame-" + std::to_wstring(++saved) + L"-" +
                                    std::to_wstring(int(now * 1000)) + L"ms-" +
                                    std::wstring(kind.begin(), kind.end()) + L".bmp");
            last = kind;
        }
        lastHash = hash;
        if (!emulator) {
            if (HWND window = FindWindowW(L"SDL_app", nullptr)) {
                DWORD id = 0;
                GetWindowThreadProcessId(window, &id);
                emulator = OpenProcess(SYNCHRONIZE, FALSE, id);
            }
        }
        if (kind == "scene" && sceneFrom < 0) sceneFrom = now;
        if (keyAt < 0 && sceneFrom >= 0 && now - sceneFrom > SceneShownBeforeKey) {
            if (HWND window = FindWindowW(L"SDL_app", nullptr)) SetForegroundWindow(window);
            PressSpace();
            keyAt = SecondsNow() - start;
            std::printf("%6.0f ms  key pressed\n", keyAt * 1000);
        }
        if (emulator && emulatorEnded < 0 && WaitForSingleObject(emulator, 0) == WAIT_OBJECT_0) {
            emulatorEnded = now;
            std::printf("%6.0f ms  emulator ended\n", now * 1000);
        }
        if (saverEnded < 0 && WaitForSingleObject(saver.hProcess, 0) == WAIT_OBJECT_0) {
            saverEnded = now;
            std::printf("%6.0f ms  saver ended\n", now * 1000);
        }
        if (kind == "desktop") {
            if (desktopFrom < 0) desktopFrom = now;
        } else {
            desktopFrom = -1;
        }
        if (keyAt >= 0 && saverEnded >= 0 && desktopFrom >= 0 &&
            now - desktopFrom > DesktopShownAtEnd)
            break;
        if (now > GiveUpAfter) {
            std::printf("gave up after %.0f s\n", GiveUpAfter);
            break;
        }
    }
    const double seconds = SecondsNow() - start;
    std::printf("%d captures in %.1f s (%.0f ms apart on average)\n", frames, seconds,
                1000 * seconds / frames);
    std::fclose(timeline);
    return keyAt >= 0 && saverEnded >= 0 ? 0 : 3;
}
