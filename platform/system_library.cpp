/*
 * Finds functions in Windows DLLs, reusing a module that is already mapped and loading it from the
 * system folder otherwise.
 */
#include "system_library.h"

#include <string>

namespace {
HMODULE SystemModule(const wchar_t* dll) {
    if (HMODULE module = GetModuleHandleW(dll)) return module;
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // A length of MAX_PATH or more means the path did not fit the buffer.
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const std::wstring path = std::wstring(folder) + L"\\" + dll;
    // Its own dependencies are looked for beside it, in the system folder.
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
} // namespace

FARPROC SystemFunction(const wchar_t* dll, const char* name) {
    HMODULE module = SystemModule(dll);
    return module ? GetProcAddress(module, name) : nullptr;
}

bool LoadSystemLibrary(const wchar_t* dll) { return SystemModule(dll) != nullptr; }
