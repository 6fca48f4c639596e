// The platform layer shared by the installer and the launcher: numbered
// windows, controls and pictures, an event queue, display metrics, and
// (in their own headers) files, folders, archives and shell paths.
//
// Conventions: every object is named by a small number the caller chooses;
// a request for a number that names nothing is ignored. Operations report
// success as true (or non-zero) and leave GetLastError to the caller.
#pragma once

#include "display.h"
#include "events.h"
#include "picture.h"
#include "window.h"

// Starts the window, control, picture and display services and the private
// heap. Call once, before anything else of the platform.
void InitPlatform();

// Destroys every window with its controls, frees the pictures and releases
// the private heap.
void TeardownPlatform();
