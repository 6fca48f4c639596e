// Display metrics and logical units (1/96 inch). Positions and sizes are
// scaled per axis with MulDiv; only this file knows how.
#pragma once

#include <windows.h>

// Reads LOGPIXELSX/Y of the screen; InitPlatform calls it once.
void ExamineDisplays();
int DisplayDpiX();
int DisplayDpiY();
// LOGPIXELSX / 96 as a 64-bit float (1.0 at 96 DPI).
double HorizontalDisplayScale();

// Logical units to device pixels: MulDiv rounding, halves away from zero.
inline int DeviceFromUnits(int units, int dpi) { return MulDiv(units, dpi, 96); }
// Device pixels back to logical units: pixels / (dpi / 96) + 0.5, rounded down.
int UnitsFromDevice(int pixels, int dpi);

inline int DeviceX(int units) { return DeviceFromUnits(units, DisplayDpiX()); }
inline int DeviceY(int units) { return DeviceFromUnits(units, DisplayDpiY()); }

// Left (or top) edge that centres an outer extent on a screen extent; an
// extent larger than the screen starts at the screen's edge.
inline int CentredOrigin(int outer, int screen) {
    return (screen - (outer < screen ? outer : screen)) / 2;
}

// round(value), ties to even, as the picture sizes need.
int RoundTiesToEven(double value);
