/*
 * Keeps the screen's DPI per axis, 96 until ExamineDisplays has read it, and converts and rounds
 * sizes.
 */
#include "display.h"

#include "scoped.h"

#include <cmath>

namespace {
int g_dpiX = 96;
int g_dpiY = 96;
} // namespace

void ExamineDisplays() {
    const ScopedWindowDc screen(nullptr);
    if (!screen) return;
    g_dpiX = GetDeviceCaps(screen.Get(), LOGPIXELSX);
    g_dpiY = GetDeviceCaps(screen.Get(), LOGPIXELSY);
    if (g_dpiX <= 0) g_dpiX = 96;
    if (g_dpiY <= 0) g_dpiY = 96;
}

int DisplayDpiX() { return g_dpiX; }
int DisplayDpiY() { return g_dpiY; }
double HorizontalDisplayScale() { return g_dpiX / 96.0; }

int UnitsFromDevice(int pixels, int dpi) {
    // At 192 DPI, 3 pixels are 1.5 units and give 2, while -3 give -1: halves go up.
    return static_cast<int>(std::floor(pixels / (dpi / 96.0) + 0.5));
}

int RoundTiesToEven(double value) { return static_cast<int>(std::nearbyint(value)); }
