// Numbered windows and controls. Positions and sizes are logical units
// (display.h) unless a name says pixels.
#pragma once

#include <string>
#include <windows.h>

// Opens a top-level window with the given inner size and style, centred on
// the primary screen and still hidden, so that its controls can be built
// before it is first drawn. Controls created afterwards go into it. False
// when it cannot be created.
bool OpenWindow(int number, int x, int y, int innerWidth, int innerHeight,
                const std::wstring& title, DWORD style);
// Shows an opened window activated and draws it at once.
bool ShowOpenedWindow(int number);
// Destroys a window with its controls, which are forgotten.
bool DiscardWindow(int number);
// Opens a child window of a foreign parent at (x, y) and makes it visible.
bool OpenChildWindow(int number, int x, int y, int innerWidth, int innerHeight,
                     const std::wstring& title, DWORD style, HWND parent);
HWND WindowHandle(int number);
// Inner width in logical units; 0 for an unknown number.
int WindowInnerWidth(int number);
bool SetWindowState(int number, int showCommand);
bool AddWindowTimer(int number, UINT_PTR timer, UINT milliseconds);

// A callback that sees every message to every platform window first; its
// result is the message's result. Null restores the platform's own handling.
void SetWindowCallback(WNDPROC callback);

// Picture control: draws its bitmap (32-bit, premultiplied alpha) at the
// bitmap's own size and takes that size; a click raises ControlEvent.
bool CreatePictureControl(int number, int x, int y, int width, int height, HBITMAP bitmap);
// Push button; a press raises ControlEvent. defaultStyle gives BS_DEFPUSHBUTTON.
bool CreatePushButton(int number, int x, int y, int width, int height, const std::wstring& text,
                      bool defaultStyle = false);
// Static text, left-aligned or centred; ampersands are shown as themselves.
bool CreateTextControl(int number, int x, int y, int width, int height, const std::wstring& text,
                       bool centred);
// Auto check box with centred content; every toggle raises ControlEvent.
bool CreateCheckBox(int number, int x, int y, int width, int height, const std::wstring& text);
bool ShowControl(int number);
bool HideControl(int number);
bool SetCheckBoxState(int number, bool checked);
// True when the check box is ticked; false too when the number names none.
bool CheckBoxIsChecked(int number);
HWND ControlHandle(int number);

// For the event service: offers a message to the active window's Tab and
// Shift+Tab accelerators; true when it was consumed.
bool TranslatePlatformAccelerator(MSG& msg);

// For the focus rule: given the controls' eligibility in creation order and
// the index of the focused one (-1 for none), the index Tab (forward) or
// Shift+Tab moves to; -1 when no control is eligible.
int NextFocusIndex(const bool* eligible, int count, int focused, bool forward);

void StartWindowServices();
void StopWindowServices();
