// The launcher's preview mode with two additions for the tests, for what
// Wine cannot show of a preview in another process's window:
// - the first frame's back buffer is written to a file just before it is
//   presented;
// - given "own" for the host, it makes the host window itself (client
//   152 x 112, magenta), so what the preview draws reaches the screen.
// Parameters: the host window's handle as text or "own", the file to write.
#include "launcher.h"

#include "cmdline.h"
#include "platform.h"
#include "surface.h"

#include <cstdint>
#include <vector>

namespace {
const wchar_t kHostClass[] = L"PreviewOwnHost";
std::wstring FramePath;
bool FrameWritten = false;

// Width and height as two 32-bit numbers, then the BGRA rows. Written under
// a second name and then moved, so a reader never sees half a file.
void WriteFirstFrame() {
    if (FrameWritten) return;
    FrameWritten = true;
    std::vector<uint8_t> pixels;
    int size[2] = {0, 0};
    if (!ReadBackBuffer(pixels, size[0], size[1])) return;
    const std::wstring partial = FramePath + L".part";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, size, sizeof(size), &written, nullptr);
    WriteFile(file, pixels.data(), DWORD(pixels.size()), &written, nullptr);
    CloseHandle(file);
    MoveFileW(partial.c_str(), FramePath.c_str());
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
    SetFrameHook(WriteFirstFrame);
    RunPreviewMode();
    return 0;
}
