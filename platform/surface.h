// One windowed drawing surface (Direct3D 9) with numbered sprites, and a GDI
// stand-in for windows where no surface can be opened. d3d9.dll is loaded
// from the system folder when the first surface is opened; nothing comes
// from d3dx9, which stock Windows does not ship.
#pragma once

#include <cstdint>
#include <vector>
#include <windows.h>

// Opens the surface in `window`: a width x height back buffer shown stretched
// over the window's inner area from (x, y) to its right and bottom edges.
// Replaces a surface opened before. False when no Direct3D 9 device can be
// made for the window.
bool OpenDrawingSurface(HWND window, int x, int y, int width, int height);
// Releases the sprites and the device.
void CloseDrawingSurface();

// Fills the back buffer with one colour.
bool ClearSurface(uint8_t red, uint8_t green, uint8_t blue);
// Makes sprite `number` from the pixels of picture `picture` (picture.h),
// alpha kept. Needs an open surface. On failure the number holds no sprite.
bool CreateSpriteFromPicture(int number, int picture);
// Draws the sprite at its own size with its top-left corner at (x, y) of
// the back buffer, blended by its (premultiplied) alpha.
bool DrawSprite(int number, int x, int y);
// Presents the back buffer in the window, then handles pending messages.
// A lost device is reset as soon as the system allows; until then each call
// waits 10 ms and shows nothing. True only when the frame was presented.
bool ShowBackBuffer();
// How long the device has been lost, in milliseconds; 0 while it works.
DWORD SurfaceLostMilliseconds();

// The back buffer as it is now: BGRA pixels, top-down rows, the fourth
// byte of each as the buffer's format leaves it.
bool ReadBackBuffer(std::vector<uint8_t>& pixels, int& width, int& height);
// Called by ShowBackBuffer after the frame is drawn and before it is
// presented; tests read the back buffer there. Null for none.
void SetFrameHook(void (*hook)());
// Called before the device's Present and TestCooperativeLevel; a failure it
// returns stands in for theirs (tests lose the device with it). Null for none.
void SetDeviceStateHook(HRESULT (*hook)());

// GDI stand-in: picture `picture` stretched over the window's whole inner
// area in HALFTONE mode.
bool DrawPictureStretched(HWND window, int picture);
