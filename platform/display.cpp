#include "display.h"

#include <cmath>

namespace {
int g_dpiX = 96;
int g_dpiY = 96;
} // namespace

void ExamineDisplays() {
    HDC screen = GetDC(nullptr);
    if (!screen) return;
    g_dpiX = GetDeviceCaps(screen, LOGPIXELSX);
    g_dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    if (g_dpiX <= 0) g_dpiX = 96;
    if (g_dpiY <= 0) g_dpiY = 96;
}

int DisplayDpiX() { return g_dpiX; }
int DisplayDpiY() { return g_dpiY; }
double HorizontalDisplayScale() { return g_dpiX / 96.0; }

int UnitsFromDevice(int pixels, int dpi) {
    return static_cast<int>(std::floor(pixels / (dpi / 96.0) + 0.5));
}

int RoundTiesToEven(double value) { return static_cast<int>(std::nearbyint(value)); }
