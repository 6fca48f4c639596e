#include "surface.h"

#include "events.h"
#include "picture.h"
#include "scoped.h"
#include "system_functions.h"

#include <cstring>
#include <d3d9.h>
#include <map>

namespace {
struct Sprite {
    ScopedComPtr<IDirect3DTexture9> texture; // managed: it survives a device reset
    int width = 0;
    int height = 0;
    int textureWidth = 0;
    int textureHeight = 0;
};

struct SpriteVertex {
    float x, y, z, rhw;
    float u, v;
};
const DWORD kSpriteVertexFormat = D3DFVF_XYZRHW | D3DFVF_TEX1;

ScopedComPtr<IDirect3D9> g_direct3d;
ScopedComPtr<IDirect3DDevice9> g_device;
D3DPRESENT_PARAMETERS g_presentation = {};
HWND g_window = nullptr;
int g_originX = 0, g_originY = 0;
bool g_deviceLost = false;
DWORD g_lostSince = 0; // GetTickCount when the device was found lost
std::map<int, Sprite> g_sprites;
void (*g_frameHook)() = nullptr;
HRESULT (*g_deviceStateHook)() = nullptr;

// d3d9.dll is loaded only by the one mode that draws with it, and only from
// the system folder: the other modes neither pay for loading it nor depend
// on it.
IDirect3D9* CreateDirect3d() {
    const auto create = D3d9().Direct3DCreate9;
    return create ? create(D3D_SDK_VERSION) : nullptr;
}

// The hook's failure, when a test set one that fails, else the device's own.
HRESULT DeviceState(HRESULT own) {
    const HRESULT forced = g_deviceStateHook ? g_deviceStateHook() : S_OK;
    return FAILED(forced) ? forced : own;
}

// Textures of other sizes are not available everywhere.
int PowerOfTwoAtLeast(int value) {
    int size = 1;
    while (size < value)
        size *= 2;
    return size;
}

bool FillTexture(IDirect3DTexture9* texture, const uint8_t* pixels, int width, int height) {
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) return false;
    for (int row = 0; row < height; ++row)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch,
                    pixels + size_t(row) * width * 4, size_t(width) * 4);
    texture->UnlockRect(0);
    return true;
}

// Texels map onto pixels one to one, with premultiplied blending; the
// states go with the device on a reset, so they are set for every draw.
void SetSpriteStates() {
    g_device->SetFVF(kSpriteVertexFormat);
    g_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    g_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    g_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    g_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    g_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    g_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    g_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    g_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    g_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    g_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    g_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    g_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    g_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    g_device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

// True once the device works again. A device that is lost for good (or
// still held by another program) stays lost.
bool RestoreDevice() {
    HRESULT state = DeviceState(g_device->TestCooperativeLevel());
    if (state == D3DERR_DEVICENOTRESET) {
        // Reset writes the parameters back (the format fixed, sizes maybe 0),
        // so each Reset gets a fresh copy of what was first asked for.
        D3DPRESENT_PARAMETERS asked = g_presentation;
        state = g_device->Reset(&asked);
    }
    if (FAILED(state)) return false;
    g_deviceLost = false;
    return true;
}

} // namespace

bool OpenDrawingSurface(HWND window, int x, int y, int width, int height) {
    CloseDrawingSurface();
    if (!window || width <= 0 || height <= 0) return false;
    *g_direct3d.Receive() = CreateDirect3d();
    if (!g_direct3d) return false;
    g_presentation = {};
    g_presentation.BackBufferWidth = UINT(width);
    g_presentation.BackBufferHeight = UINT(height);
    g_presentation.BackBufferFormat = D3DFMT_UNKNOWN; // the desktop's
    g_presentation.BackBufferCount = 1;
    // Copy keeps a destination rectangle legal for Present.
    g_presentation.SwapEffect = D3DSWAPEFFECT_COPY;
    g_presentation.hDeviceWindow = window;
    g_presentation.Windowed = TRUE;
    // The caller's timer paces the frames; no wait for the display.
    g_presentation.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    // FPU_PRESERVE: the program's doubles keep their precision. The device
    // gets a copy, since it writes its choices back into the parameters.
    D3DPRESENT_PARAMETERS asked = g_presentation;
    if (FAILED(
            g_direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                     D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE,
                                     &asked, g_device.Receive()))) {
        CloseDrawingSurface();
        return false;
    }
    g_window = window;
    g_originX = x;
    g_originY = y;
    g_deviceLost = false;
    return true;
}

void CloseDrawingSurface() {
    g_sprites.clear(); // the textures go before the device that made them
    g_device.Reset();
    g_direct3d.Reset();
    g_window = nullptr;
    g_deviceLost = false;
}

bool ClearSurface(uint8_t red, uint8_t green, uint8_t blue) {
    return g_device && SUCCEEDED(g_device->Clear(0, nullptr, D3DCLEAR_TARGET,
                                                 D3DCOLOR_XRGB(red, green, blue), 1.0f, 0));
}

bool CreateSpriteFromPicture(int number, int picture) {
    const uint8_t* pixels = PicturePixels(picture);
    const int width = PictureWidth(picture), height = PictureHeight(picture);
    if (!g_device || !pixels || width <= 0 || height <= 0) return false;
    Sprite& sprite = g_sprites[number];
    sprite.width = width;
    sprite.height = height;
    sprite.textureWidth = PowerOfTwoAtLeast(width);
    sprite.textureHeight = PowerOfTwoAtLeast(height);
    if (FAILED(g_device->CreateTexture(UINT(sprite.textureWidth), UINT(sprite.textureHeight), 1, 0,
                                       D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, sprite.texture.Receive(),
                                       nullptr)) ||
        !FillTexture(sprite.texture.Get(), pixels, width, height)) {
        g_sprites.erase(number);
        return false;
    }
    return true;
}

bool DrawSprite(int number, int x, int y) {
    auto it = g_sprites.find(number);
    if (!g_device || it == g_sprites.end()) return false;
    const Sprite& sprite = it->second;
    // Half a pixel back puts texel centres on pixel centres.
    const float left = float(x) - 0.5f, top = float(y) - 0.5f;
    const float right = left + float(sprite.width), bottom = top + float(sprite.height);
    const float u = float(sprite.width) / float(sprite.textureWidth);
    const float v = float(sprite.height) / float(sprite.textureHeight);
    const SpriteVertex corners[4] = {
        {left, top, 0.0f, 1.0f, 0.0f, 0.0f},
        {right, top, 0.0f, 1.0f, u, 0.0f},
        {left, bottom, 0.0f, 1.0f, 0.0f, v},
        {right, bottom, 0.0f, 1.0f, u, v},
    };
    if (FAILED(g_device->BeginScene())) return false;
    SetSpriteStates();
    g_device->SetTexture(0, sprite.texture.Get());
    HRESULT drawn =
        g_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, corners, sizeof(SpriteVertex));
    g_device->SetTexture(0, nullptr);
    g_device->EndScene();
    return SUCCEEDED(drawn);
}

bool ShowBackBuffer() {
    if (!g_device) return false;
    bool shown = false;
    if (g_deviceLost) {
        // Nothing has been drawn since a Reset, so a restored device shows
        // its first frame on the next pass of the drawing loop.
        if (!RestoreDevice()) Delay(10);
    } else {
        if (g_frameHook) g_frameHook();
        RECT target = {};
        GetClientRect(g_window, &target);
        target.left = g_originX;
        target.top = g_originY;
        const HRESULT presented =
            DeviceState(g_device->Present(nullptr, &target, nullptr, nullptr));
        if (presented == D3DERR_DEVICELOST) {
            g_deviceLost = true;
            g_lostSince = GetTickCount();
        }
        shown = SUCCEEDED(presented);
    }
    HandlePendingMessages();
    return shown;
}

bool ReadBackBuffer(std::vector<uint8_t>& pixels, int& width, int& height) {
    if (!g_device) return false;
    ScopedComPtr<IDirect3DSurface9> backBuffer;
    if (FAILED(g_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, backBuffer.Receive())))
        return false;
    D3DSURFACE_DESC description;
    backBuffer->GetDesc(&description);
    ScopedComPtr<IDirect3DSurface9> copy;
    bool ok = description.Format == D3DFMT_X8R8G8B8 || description.Format == D3DFMT_A8R8G8B8;
    ok = ok && SUCCEEDED(g_device->CreateOffscreenPlainSurface(
                   description.Width, description.Height, description.Format, D3DPOOL_SYSTEMMEM,
                   copy.Receive(), nullptr));
    ok = ok && SUCCEEDED(g_device->GetRenderTargetData(backBuffer.Get(), copy.Get()));
    D3DLOCKED_RECT locked;
    ok = ok && SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    if (ok) {
        width = int(description.Width);
        height = int(description.Height);
        pixels.resize(size_t(width) * height * 4);
        for (int row = 0; row < height; ++row)
            std::memcpy(&pixels[size_t(row) * width * 4],
                        static_cast<const uint8_t*>(locked.pBits) + row * locked.Pitch,
                        size_t(width) * 4);
        copy->UnlockRect();
    }
    return ok;
}

DWORD SurfaceLostMilliseconds() { return g_deviceLost ? GetTickCount() - g_lostSince : 0; }

void SetFrameHook(void (*hook)()) { g_frameHook = hook; }
void SetDeviceStateHook(HRESULT (*hook)()) { g_deviceStateHook = hook; }

bool DrawPictureStretched(HWND window, int picture) {
    HBITMAP bitmap = PictureBitmap(picture);
    RECT client;
    if (!GetClientRect(window, &client)) return false;
    HDC dc = GetDC(window);
    if (!dc) return false;
    if (!bitmap) { // an undecodable picture shows as black, as on the Direct3D path
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        ReleaseDC(window, dc);
        return false;
    }
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr); // HALFTONE wants it set after the mode
    bool drawn = StretchBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0,
                            PictureWidth(picture), PictureHeight(picture), SRCCOPY) != 0;
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(window, dc);
    return drawn;
}
