// The launcher's preview mode with two additions for the tests, for what
// Wine cannot show of a preview in another process's window:
// - the first frame's back buffer is written to a file just before it is
//   presented, and the number of frames presented so far to that file's
//   name plus ".frames" before each one;
// - given "own" for the host, it makes the host window itself (client
//   152 x 112, magenta), so what the preview draws reaches the screen;
// - given "lost" third, its Direct3D device reports itself lost for good,
//   and the number of times it was asked goes to the name plus ".checks".
// Parameters: the host window's handle as text or "own", the file to write
// (none for "own"), optionally "lost".
#include "launcher.h"

#include "cmdline.h"
#include "platform.h"
#include "surface.h"

#include <cstdint>
#include <d3d9.h>
#include <vector>

namespace {
const wchar_t kHostClass[] = L"PreviewOwnHost";
std::wstring FramePath;
bool FrameWritten = false;
unsigned FramesShown = 0;
unsigned DeviceChecks = 0;

// Written under a second name and then moved, so a reader never sees half a
// file.
void WriteWhole(const std::wstring& path, const void* head, DWORD headSize, const void* body,
                DWORD bodySize) {
    const std::wstring partial = path + L".part";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, head, headSize, &written, nullptr);
    if (bodySize) WriteFile(file, body, bodySize, &written, nullptr);
    CloseHandle(file);
    // The test may be reading the file just then, which makes the move fail.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return;
        Sleep(10);
    }
}

// The first frame: width and height as two 32-bit numbers, then the BGRA
// rows. The count: one 32-bit number.
void NoteFrame() {
    if (FramePath.empty()) return;
    ++FramesShown;
    WriteWhole(FramePath + L".frames", &FramesShown, sizeof(FramesShown), nullptr, 0);
    if (FrameWritten) return;
    FrameWritten = true;
    std::vector<uint8_t> pixels;
    int size[2] = {0, 0};
    if (ReadBackBuffer(pixels, size[0], size[1]))
        WriteWhole(FramePath, size, sizeof(size), pixels.data(), DWORD(pixels.size()));
}

HRESULT StayLost() {
    ++DeviceChecks;
    WriteWhole(FramePath + L".checks", &DeviceChecks, sizeof(DeviceChecks), nullptr, 0);
    return D3DERR_DEVICELOST;
}
HWND OpenOwnHost() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = CreateSolidBrush(RGB(255, 0, 255));
    wc.lpszClassName = kHostClass;
    RegisterClassW(&wc);
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN | WS_VISIBLE;
    RECT outer = {0, 0, 152, 112};
    AdjustWindowRect(&outer, style, FALSE);
    return CreateWindowExW(0, kHostClass, L"Preview own host", style, 240, 40,
                           outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                           wc.hInstance, nullptr);
}
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    InitPlatform();
    DpiScale = HorizontalDisplayScale();
    RegisterPictureDecoder();
    PreviewHostText = NextCommandLineParameter();
    if (PreviewHostText == L"own")
        PreviewHostText = std::to_wstring(reinterpret_cast<uintptr_t>(OpenOwnHost()));
    FramePath = NextCommandLineParameter();
    SetFrameHook(NoteFrame);
    if (NextCommandLineParameter() == L"lost") SetDeviceStateHook(StayLost);
    RunPreviewMode();
    return 0;
}
