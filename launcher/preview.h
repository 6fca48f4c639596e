// Preview mode's process-wide values and the pieces of it the tests reach.
#pragma once

#include <windows.h>

// The host window named on the command line, and its client rectangle in
// device pixels (all zeros until it is read, and when the host is no window).
extern HWND PreviewHost;
extern RECT PreviewRect;

// PreviewWindow's inner size in logical units for the host's client
// rectangle: right and bottom each divided by the horizontal scale and
// rounded to the nearest integer, ties to even.
SIZE PreviewInnerSize(const RECT& hostClient, double dpiScale);

// Sees every message to every launcher window first; ends the process with
// code 0 on WM_CLOSE, and when PreviewWindow is destroyed with its host.
LRESULT CALLBACK PreviewCallback(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
