// Preview mode seen from the host's side. A window made here stands in for
// the settings page's preview area: client 152 x 112, magenta, so any part
// of it the preview leaves uncovered shows. Under Wine 8 nothing that
// another process draws into a child of our window reaches the screen, and
// a Direct3D surface in a child window shows nothing even in-process. So the
// real launcher is checked by geometry and lifecycle, the Direct3D drawing by
// its back buffer (through preview_host), and the GDI stand-in, taken when
// Wine is told to offer no 3D, on screen in a host that preview_host makes.
#include "e2e.h"
#include "temp_folder.h"

#include "picture.h"
#include "pictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {
const int kHostWidth = 152, kHostHeight = 112;
const int kPictureWidth = 400, kPictureHeight = 300;
// Generous limits, as the other end-to-end tests have: how fast it starts
// and ends is the benchmark's business.
const DWORD kStartMs = 20000, kExitMs = 10000;
const wchar_t kHostClass[] = L"PreviewTestHost";

HWND OpenHost() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = CreateSolidBrush(RGB(255, 0, 255));
        wc.lpszClassName = kHostClass;
        registered = RegisterClassW(&wc) != 0;
    }
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN | WS_VISIBLE;
    RECT outer = {0, 0, kHostWidth, kHostHeight};
    AdjustWindowRect(&outer, style, FALSE);
    return CreateWindowExW(0, kHostClass, L"Preview host", style, 40, 40, outer.right - outer.left,
                           outer.bottom - outer.top, nullptr, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
}

std::wstring DecimalText(HWND window) { return std::to_wstring(uintptr_t(window)); }
std::wstring HexText(HWND window) {
    wchar_t text[16];
    swprintf(text, 16, L"$%X", unsigned(uintptr_t(window)));
    return text;
}
std::wstring BinaryText(HWND window) {
    std::wstring bits;
    for (uintptr_t value = uintptr_t(window); value; value /= 2)
        bits.insert(bits.begin(), value % 2 ? L'1' : L'0');
    return L"%" + bits;
}

// A handle that no window has: one that was made and destroyed again.
HWND GoneWindow() {
    HWND window =
        CreateWindowExW(0, L"Static", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(window);
    return window;
}

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> bgra; // top-down rows
    const uint8_t* At(int x, int y) const { return &bgra[(size_t(y) * width + x) * 4]; }
};

// Draws into a fresh width x height DIB and returns its pixels.
Pixels Render(int width, int height, const std::function<void(HDC)>& draw) {
    Pixels result;
    void* bits = nullptr;
    HBITMAP target = TopDownDib(width, height, &bits);
    if (!target) return result;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    draw(dc);
    GdiFlush();
    result.width = width;
    result.height = height;
    result.bgra.assign(static_cast<uint8_t*>(bits),
                       static_cast<uint8_t*>(bits) + width * height * 4);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(target);
    return result;
}

// What the host's client area shows on screen now.
Pixels HostOnScreen(HWND host) {
    POINT origin = {0, 0};
    ClientToScreen(host, &origin);
    return Render(kHostWidth, kHostHeight, [&](HDC dc) {
        HDC screen = GetDC(nullptr);
        BitBlt(dc, 0, 0, kHostWidth, kHostHeight, screen, origin.x, origin.y, SRCCOPY);
        ReleaseDC(nullptr, screen);
    });
}

// The carried picture as the launcher decodes it (opaque, so premultiplied
// and straight pixels are the same).
const int kPicture = 0;
bool DecodePreviewPicture() {
    return RegisterPictureDecoder() &&
           DecodePictureFromMemory(kPicture, PreviewPng, PreviewPngBound()) &&
           PictureWidth(kPicture) == kPictureWidth && PictureHeight(kPicture) == kPictureHeight;
}

// Colour channels compared exactly; counts the pixels that differ and
// describes the first.
int CountDifferences(const Pixels& seen, const Pixels& expected, std::string* first) {
    int count = 0;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x) {
            const uint8_t* a = seen.At(x, y);
            const uint8_t* b = expected.At(x, y);
            bool differs = false;
            for (int c = 0; c < 3; ++c)
                differs = differs || a[c] != b[c];
            if (!differs) continue;
            if (count++ == 0) {
                char text[96];
                snprintf(text, sizeof(text), "(%d, %d): seen %d,%d,%d expected %d,%d,%d", x, y,
                         a[2], a[1], a[0], b[2], b[1], b[0]);
                *first = text;
            }
        }
    return count;
}

bool ReadFrame(const std::wstring& path, Pixels& frame) {
    const std::string bytes = ReadBytes(path);
    if (bytes.size() < 8) return false;
    int32_t size[2];
    memcpy(size, bytes.data(), sizeof(size));
    frame.width = size[0];
    frame.height = size[1];
    frame.bgra.assign(bytes.begin() + 8, bytes.end());
    return frame.bgra.size() == size_t(frame.width) * frame.height * 4;
}

class Preview : public ::testing::Test {
  protected:
    void SetUp() override {
        host = OpenHost();
        ASSERT_NE(host, nullptr);
        PumpUntil([] { return false; }, 100); // let it show
    }
    void TearDown() override {
        if (process.handle) KillProgram(process);
        if (hostOwner.handle) KillProgram(hostOwner);
        if (IsWindow(host)) DestroyWindow(host);
    }

    ::testing::AssertionResult StartPreview(const std::wstring& exe, const std::wstring& params) {
        if (StartProgram(exe, params, process)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "cannot start " << Utf8(exe) << ": error " << GetLastError();
    }
    ::testing::AssertionResult StartLauncher(const std::wstring& hostText) {
        return StartPreview(ArtefactPath("BRIMWATER_LAUNCHER"), L"/p " + hostText);
    }
    // Wine's Direct3D then makes no device, as on a system without one.
    ::testing::AssertionResult StartWithoutDirect3d(const std::wstring& exe,
                                                    const std::wstring& params) {
        SetEnvironmentVariableW(L"WINE_D3D_CONFIG", L"renderer=no3d");
        ::testing::AssertionResult started = StartPreview(exe, params);
        SetEnvironmentVariableW(L"WINE_D3D_CONFIG", nullptr);
        return started;
    }
    // The preview's window (the host's child, made by the started process)
    // once the preview waits for messages, its start-up done.
    HWND WaitForPreviewWindow() {
        HWND found = nullptr;
        PumpUntil(
            [&] {
                for (const ChildInfo& child : ListChildren(host)) {
                    DWORD pid = 0;
                    GetWindowThreadProcessId(child.hwnd, &pid);
                    if (pid == process.id) found = child.hwnd;
                }
                return found && WaitForInputIdle(process.handle, 0) == 0;
            },
            kStartMs);
        return found;
    }
    // preview_host in our host, writing what it draws beside framePath;
    // extra goes after its parameters. The preview's window, or null.
    HWND StartPreviewHostNoting(const std::wstring& framePath, const std::wstring& extra = L"") {
        if (!StartPreview(ArtefactPath("BRIMWATER_PREVIEW_HOST"),
                          DecimalText(host) + L" \"" + framePath + L"\"" + extra))
            return nullptr;
        return WaitForPreviewWindow();
    }
    // The process ends with code 0 within the time; one that does not is
    // killed, so the next case starts alone.
    void ExpectEndsWithin(DWORD milliseconds, const char* failure) {
        PumpUntil([&] { return WaitForSingleObject(process.handle, 0) == WAIT_OBJECT_0; },
                  milliseconds);
        DWORD code = 1;
        const bool ended = WaitForExit(process, 0, &code);
        EXPECT_TRUE(ended) << failure;
        if (ended)
            EXPECT_EQ(code, 0u);
        else
            KillProgram(process);
    }
    void ExpectClosesOnWmClose(HWND preview) {
        PostMessageW(preview, WM_CLOSE, 0, 0);
        ExpectEndsWithin(kExitMs, "still running after WM_CLOSE");
    }

    HWND host = nullptr;
    Process process;
    Process hostOwner; // a host's process other than ours, when a test needs one
};

// Each form of the handle, and the GDI stand-in once.
TEST_F(Preview, FillsTheHostForEveryFormOfItsHandle) {
    struct Case {
        std::wstring hostText;
        bool direct3d;
    };
    const Case cases[] = {{DecimalText(host), true},
                          {HexText(host), true},
                          {BinaryText(host), true},
                          {DecimalText(host), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.hostText) + (c.direct3d ? "" : " without Direct3D"));
        const std::wstring launcher = ArtefactPath("BRIMWATER_LAUNCHER");
        ASSERT_TRUE(c.direct3d ? StartLauncher(c.hostText)
                               : StartWithoutDirect3d(launcher, L"/p " + c.hostText));
        HWND preview = WaitForPreviewWindow();
        ASSERT_NE(preview, nullptr);
        RECT rect;
        GetWindowRect(preview, &rect);
        MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(rect.right, kHostWidth);
        EXPECT_EQ(rect.bottom, kHostHeight);
        SIZE inner = ClientSize(preview);
        EXPECT_EQ(inner.cx, kHostWidth); // no border
        EXPECT_EQ(inner.cy, kHostHeight);
        const DWORD style = DWORD(GetWindowLongW(preview, GWL_STYLE));
        EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE), DWORD(WS_CHILD | WS_VISIBLE));
        EXPECT_EQ(style & (WS_CAPTION | WS_BORDER | WS_THICKFRAME), 0u);
        EXPECT_FALSE(IsZoomed(preview)) << "left maximised";
        EXPECT_EQ(GetWindowTextLengthW(preview), 0);
        EXPECT_TRUE(HasModuleLoaded(process, L"d3d9.dll")) << "the surface is loaded at run time";
        ExpectClosesOnWmClose(preview);
    }
}

// The desktop and the shell's window over it are windows, but a preview in
// them would cover the screen with nothing to close it.
TEST_F(Preview, EndsAtOnceWithoutAHostWindow) {
    std::vector<std::wstring> cases = {L"/p", L"/p abc", L"/p " + DecimalText(GoneWindow()),
                                       L"/p " + DecimalText(GetDesktopWindow()),
                                       L"/p " + HexText(GetDesktopWindow())};
    if (HWND shell = GetShellWindow()) cases.push_back(L"/p " + DecimalText(shell));
    for (const std::wstring& params : cases) {
        SCOPED_TRACE(Utf8(params));
        ASSERT_TRUE(StartPreview(ArtefactPath("BRIMWATER_LAUNCHER"), params));
        ExpectEndsWithin(kExitMs, "still running");
    }
}

TEST_F(Preview, EndsWhenTheHostIsDestroyed) {
    ASSERT_TRUE(StartLauncher(DecimalText(host)));
    ASSERT_NE(WaitForPreviewWindow(), nullptr);
    DestroyWindow(host);
    ExpectEndsWithin(kExitMs, "still running without its host");
}

// A host whose process dies takes the preview's window with it, and no
// message reaches the preview. preview_host serves as that other process.
TEST_F(Preview, EndsWhenTheHostsProcessIsKilled) {
    ASSERT_TRUE(StartProgram(ArtefactPath("BRIMWATER_PREVIEW_HOST"), L"own", hostOwner));
    HWND ownHost = WaitForTopWindow(hostOwner.id, L"Preview own host", kStartMs);
    ASSERT_NE(ownHost, nullptr);
    ASSERT_TRUE(StartLauncher(DecimalText(ownHost)));
    bool shown = PumpUntil(
        [&] {
            for (HWND child = GetWindow(ownHost, GW_CHILD); child;
                 child = GetWindow(child, GW_HWNDNEXT)) {
                DWORD pid = 0;
                GetWindowThreadProcessId(child, &pid);
                if (pid == process.id) return WaitForInputIdle(process.handle, 0) == 0;
            }
            return false;
        },
        kStartMs);
    KillProgram(hostOwner);
    ASSERT_TRUE(shown);
    ExpectEndsWithin(kExitMs, "still running without its host");
}

TEST_F(Preview, BackBufferHoldsTheWholePicture) {
    ASSERT_TRUE(DecodePreviewPicture());
    Pixels expected;
    expected.width = kPictureWidth;
    expected.height = kPictureHeight;
    expected.bgra.assign(PicturePixels(kPicture),
                         PicturePixels(kPicture) + kPictureWidth * kPictureHeight * 4);
    TempFolder folder(L"preview");
    const std::wstring framePath = folder.path + L"frame.bin";
    HWND preview = StartPreviewHostNoting(framePath);
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(PumpUntil(
        [&] { return GetFileAttributesW(framePath.c_str()) != INVALID_FILE_ATTRIBUTES; }, kStartMs))
        << "no frame was drawn on a Direct3D surface";
    Pixels frame;
    ASSERT_TRUE(ReadFrame(framePath, frame));
    ASSERT_EQ(frame.width, kPictureWidth);
    ASSERT_EQ(frame.height, kPictureHeight);
    std::string first;
    EXPECT_EQ(CountDifferences(frame, expected, &first), 0) << "first at " << first;
    ExpectClosesOnWmClose(preview);
}

// A count preview_host keeps beside the frame file.
unsigned CountBeside(const std::wstring& framePath, const wchar_t* suffix) {
    const std::string bytes = ReadBytes(framePath + suffix);
    unsigned count = 0;
    if (bytes.size() == sizeof(count)) memcpy(&count, bytes.data(), sizeof(count));
    return count;
}
unsigned FramesShown(const std::wstring& framePath) { return CountBeside(framePath, L".frames"); }
unsigned DeviceChecks(const std::wstring& framePath) { return CountBeside(framePath, L".checks"); }

// A still picture is presented once, and again only when the window was
// repainted or resized; the 16 ms ticks between change nothing.
TEST_F(Preview, PresentsOnlyWhenThePictureOnScreenMayBeStale) {
    TempFolder folder(L"previewframes");
    const std::wstring framePath = folder.path + L"frame.bin";
    HWND preview = StartPreviewHostNoting(framePath);
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return FramesShown(framePath) > 0; }, kStartMs));
    PumpUntil([] { return false; }, 1000); // some sixty ticks
    const unsigned settled = FramesShown(framePath);
    EXPECT_LE(settled, 3u) << "frames presented while nothing changed";

    const struct {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"repainted", [&] { RedrawWindow(preview, nullptr, nullptr, RDW_INVALIDATE); }},
        {"resized",
         [&] {
             SetWindowPos(preview, nullptr, 0, 0, kHostWidth - 10, kHostHeight - 10,
                          SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
         }},
    };
    unsigned before = settled;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_TRUE(PumpUntil([&] { return FramesShown(framePath) > before; }, kStartMs))
            << "not presented again";
        PumpUntil([] { return false; }, 500);
        before = FramesShown(framePath);
    }
    PumpUntil([] { return false; }, 1000);
    EXPECT_EQ(FramesShown(framePath), before) << "frames presented while nothing changed";
    ExpectClosesOnWmClose(preview);
}

// Wine shows nothing that another process draws into a child of our window,
// so here preview_host makes the host itself.
TEST_F(Preview, WithoutDirect3dGdiShowsThePictureShrunk) {
    ASSERT_TRUE(DecodePreviewPicture());
    const Pixels expected = Render(kHostWidth, kHostHeight, [](HDC dc) {
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, PictureBitmap(kPicture));
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchBlt(dc, 0, 0, kHostWidth, kHostHeight, source, 0, 0, kPictureWidth, kPictureHeight,
                   SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
    });
    ASSERT_TRUE(StartWithoutDirect3d(ArtefactPath("BRIMWATER_PREVIEW_HOST"), L"own"));
    HWND ownHost = WaitForTopWindow(process.id, L"Preview own host", kStartMs);
    ASSERT_NE(ownHost, nullptr);
    HWND preview = nullptr;
    ASSERT_TRUE(
        PumpUntil([&] { return (preview = GetWindow(ownHost, GW_CHILD)) != nullptr; }, kStartMs));
    std::string first;
    int differences = -1;
    PumpUntil(
        [&] {
            return (differences = CountDifferences(HostOnScreen(ownHost), expected, &first)) == 0;
        },
        kStartMs);
    EXPECT_TRUE(SaveScreenshot(ScreenshotFolder() + L"preview_gdi_96dpi.png"));
    EXPECT_EQ(differences, 0) << "first at " << first;
    ExpectClosesOnWmClose(preview);
}

// The developers' host window: it hosts the saver's preview in its whole
// client area, and closing it ends both programs.
TEST_F(Preview, PreviewWindowToolHostsThePreviewUntilClosed) {
    ASSERT_TRUE(StartProgram(ArtefactPath("BRIMWATER_PREVIEW_WINDOW"),
                             L"\"" + ArtefactPath("BRIMWATER_LAUNCHER") + L"\"", hostOwner));
    HWND toolHost = WaitForTopWindow(hostOwner.id, L"Brimwater preview", kStartMs);
    ASSERT_NE(toolHost, nullptr);
    HWND preview = nullptr;
    DWORD previewId = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            preview = GetWindow(toolHost, GW_CHILD);
            if (preview) GetWindowThreadProcessId(preview, &previewId);
            return preview && previewId != hostOwner.id;
        },
        kStartMs))
        << "no preview of another process in the tool's window";
    process.handle =
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, previewId);
    process.id = previewId;
    ASSERT_NE(process.handle, nullptr);
    const SIZE area = ClientSize(toolHost);
    EXPECT_EQ(area.cx, kHostWidth);
    EXPECT_EQ(area.cy, kHostHeight);
    RECT rect;
    GetWindowRect(preview, &rect);
    MapWindowPoints(nullptr, toolHost, reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_TRUE(SameRect(rect, RECT{0, 0, area.cx, area.cy})) << Describe(rect);

    PostMessageW(toolHost, WM_CLOSE, 0, 0);
    DWORD code = 1;
    EXPECT_TRUE(WaitForExit(hostOwner, kExitMs, &code)) << "the tool did not end";
    EXPECT_EQ(code, 0u);
    ExpectEndsWithin(kExitMs, "the preview outlived the tool's window");
}

// A device that stays lost is given up for the GDI drawing within about a
// second; it is not tested again and again for ever. (What GDI then draws
// in a window that had a device does not reach the screen under Wine.)
TEST_F(Preview, ADeviceThatStaysLostIsGivenUp) {
    TempFolder folder(L"previewlost");
    const std::wstring framePath = folder.path + L"frame.bin";
    HWND preview = StartPreviewHostNoting(framePath, L" lost");
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return DeviceChecks(framePath) > 0; }, kStartMs));
    PumpUntil([] { return false; }, 2500);
    const unsigned checks = DeviceChecks(framePath);
    PumpUntil([] { return false; }, 1000);
    EXPECT_EQ(DeviceChecks(framePath), checks) << "the lost device is still being waited for";
    EXPECT_EQ(WaitForSingleObject(process.handle, 0), DWORD(WAIT_TIMEOUT)) << "the preview ended";
    ExpectClosesOnWmClose(preview);
}

// 152 / 1.5 and 112 / 1.5 round to 101 x 75 logical units, which the window
// services scale back to 152 x 113 pixels.
TEST_F(Preview, At144DpiTheInnerSizeGoesThroughLogicalUnits) {
    SetPrefixDpi(144);
    const bool started = StartLauncher(DecimalText(host));
    HWND preview = started ? WaitForPreviewWindow() : nullptr;
    SetPrefixDpi(96);
    ASSERT_NE(preview, nullptr);
    SIZE inner = ClientSize(preview);
    EXPECT_EQ(inner.cx, 152);
    EXPECT_EQ(inner.cy, 113);
    RECT rect;
    GetWindowRect(preview, &rect);
    MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    ExpectClosesOnWmClose(preview);
}
} // namespace
