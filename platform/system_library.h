// Functions of Windows' own DLLs that are not always mapped by the system,
// loaded by their full system-folder path. The installer runs elevated from
// download folders, where a DLL of the same name may lie; importing one of
// these statically would load it from there before any of our code runs.
#pragma once

#include <windows.h>

// The function, or null when the DLL or the function is missing.
FARPROC SystemFunction(const wchar_t* dll, const char* name);

template <typename Function> Function SystemFunctionAs(const wchar_t* dll, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(SystemFunction(dll, name)));
}

// Loads the DLL by its full system-folder path, so that a later load by name
// finds it already there; true when it is loaded.
bool LoadSystemLibrary(const wchar_t* dll);
