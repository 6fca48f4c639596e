// Preview mode: the still picture in the host's preview area.
#include "launcher.h"
#include "preview.h"

#include "cmdline.h"
#include "pictures.h"
#include "platform.h"
#include "surface.h"

#include <cstdint>

HWND PreviewHost = nullptr;
RECT PreviewRect = {0, 0, 0, 0};

namespace {
enum : int { PreviewWindow = 0, PreviewPicture = 0, PreviewSprite = 0 };
enum : UINT_PTR { PreviewTimer = 1 };
const int kSurfaceWidth = 400, kSurfaceHeight = 300;
const UINT kTimerMilliseconds = 16;
const UINT kHostCheckMilliseconds = 250;
// A device lost for longer than this is given up for the GDI drawing.
const DWORD kLostDeviceMilliseconds = 1000;

// The picture on screen may not be ours (nothing drawn yet, the window
// repainted or resized, a frame not shown): only then is it drawn again.
bool PictureStale = true;

HWND HandleFromNumber(int32_t number) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(number)));
}

// The host can vanish without any message reaching us (its process killed),
// taking our window and its timer with it: checked after every message.
void EndWhenHostIsGone() {
    if (!IsWindow(PreviewHost)) ExitProcess(0);
}

// A timer of the thread, not of a window, so the check above keeps running
// when our window is gone.
bool StartHostCheckTimer() { return SetTimer(nullptr, 0, kHostCheckMilliseconds, nullptr) != 0; }

// The desktop (and the shell's window over it) cannot host a preview: ours
// would cover the whole screen with nothing to close it.
bool CanHostPreview(HWND host) {
    return IsWindow(host) && host != GetDesktopWindow() && host != GetShellWindow();
}

// The frame goes out through the surface when there is one, else through GDI.
void DrawPreview(bool surface) {
    PictureStale = false;
    if (!surface) {
        DrawPictureStretched(WindowHandle(PreviewWindow), PreviewPicture);
        return;
    }
    ClearSurface(0, 0, 0);
    DrawSprite(PreviewSprite, 0, 0);
    if (!ShowBackBuffer()) PictureStale = true;
}
} // namespace

SIZE PreviewInnerSize(const RECT& hostClient, double dpiScale) {
    return {RoundTiesToEven(hostClient.right / dpiScale),
            RoundTiesToEven(hostClient.bottom / dpiScale)};
}

LRESULT CALLBACK PreviewCallback(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) ExitProcess(0);
    // A host destroyed without closing us takes our window with it.
    if (message == WM_DESTROY && hwnd == WindowHandle(PreviewWindow)) ExitProcess(0);
    if (message == WM_PAINT || message == WM_SIZE) PictureStale = true;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RunPreviewMode() {
    PreviewHost = HandleFromNumber(NumberFromText(PreviewHostText));
    if (!CanHostPreview(PreviewHost)) ExitProcess(0);
    GetClientRect(PreviewHost, &PreviewRect);
    const SIZE inner = PreviewInnerSize(PreviewRect, DpiScale);
    // Without a window nothing could ever be drawn, and no close message
    // could reach us to end the process.
    if (!OpenChildWindow(PreviewWindow, 0, 0, inner.cx, inner.cy, L"", WS_CHILD, PreviewHost))
        ExitProcess(0);
    // Without a Direct3D 9 device, GDI draws the same picture.
    bool surface =
        OpenDrawingSurface(WindowHandle(PreviewWindow), 0, 0, kSurfaceWidth, kSurfaceHeight);
    SetWindowCallback(PreviewCallback);
    SetWindowState(PreviewWindow, SW_MAXIMIZE);
    SetWindowState(PreviewWindow, SW_RESTORE);

    DecodePictureFromMemory(PreviewPicture, PreviewPng, PreviewPngBound());
    if (surface) CreateSpriteFromPicture(PreviewSprite, PreviewPicture);
    AddWindowTimer(PreviewWindow, PreviewTimer, kTimerMilliseconds);
    StartHostCheckTimer();

    // Every tick checks the host; only a stale picture is drawn again, so a
    // still preview costs about what an idle window does.
    for (;;) {
        WaitForEvent();
        EndWhenHostIsGone();
        if (surface && SurfaceLostMilliseconds() >= kLostDeviceMilliseconds) {
            CloseDrawingSurface();
            surface = false;
            PictureStale = true;
        }
        if (PictureStale) DrawPreview(surface);
    }
}
