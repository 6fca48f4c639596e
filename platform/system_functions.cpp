#include "system_functions.h"

#include <string>

namespace {
HMODULE SystemModule(const wchar_t* dll) {
    // A module already mapped under this name is used as it is; the system folder matters only for
    // a first load.
    if (HMODULE module = GetModuleHandleW(dll)) return module;
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, with no usable path in the buffer.
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const std::wstring path = std::wstring(folder) + L"\\" + dll;
    // Its own dependencies are looked for beside it, in the system folder.
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// A null module gives a null pointer for each name, so a missing DLL ends up as a group with
// anyMissing set.
template <typename Function> Function FunctionIn(HMODULE module, const char* name) {
    FARPROC found = module ? GetProcAddress(module, name) : nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

struct GroupLoad {
    const wchar_t* dll;
    void (*find)(HMODULE);
};

BOOL CALLBACK RunGroupLoad(PINIT_ONCE, PVOID parameter, PVOID*) {
    const auto* load = static_cast<const GroupLoad*>(parameter);
    load->find(SystemModule(load->dll));
    // TRUE even when the DLL or a function was missing: the guard then counts as done, and the
    // lookup is not tried again.
    return TRUE;
}

void LoadOnce(INIT_ONCE& once, const wchar_t* dll, void (*find)(HMODULE)) {
    // A local is enough here, because InitOnceExecuteOnce runs the callback before it returns.
    GroupLoad load = {dll, find};
    InitOnceExecuteOnce(&once, RunGroupLoad, &load, nullptr);
}

// In a group's find routine: `group` is the group being filled, `dll` its module.
#define LOOK_UP(name)                                                                              \
    group.name = FunctionIn<decltype(group.name)>(dll, #name);                                     \
    group.anyMissing = group.anyMissing || group.name == nullptr;
} // namespace

// A group's storage, and its accessor that fills it on the first call. Plain
// zero-initialised globals and InitOnce: a guarded local static would bring
// the compiler's thread runtime into the programs.
#define SYSTEM_FUNCTION_GROUP(Group, Accessor, dllName, LIST)                                      \
    namespace {                                                                                    \
    Group g_##Accessor;                                                                            \
    INIT_ONCE g_##Accessor##Once = INIT_ONCE_STATIC_INIT;                                          \
    }                                                                                              \
    const Group& Accessor() {                                                                      \
        LoadOnce(g_##Accessor##Once, dllName, [](HMODULE dll) {                                    \
            Group& group = g_##Accessor;                                                           \
            LIST(LOOK_UP)                                                                          \
        });                                                                                        \
        return g_##Accessor;                                                                       \
    }

SYSTEM_FUNCTION_GROUP(NtdllFunctions, Ntdll, L"ntdll.dll", NTDLL_FUNCTIONS)
SYSTEM_FUNCTION_GROUP(Kernel32Functions, Kernel32, L"kernel32.dll", KERNEL32_FUNCTIONS)
SYSTEM_FUNCTION_GROUP(WinmmFunctions, Winmm, L"winmm.dll", WINMM_FUNCTIONS)
SYSTEM_FUNCTION_GROUP(D3d9Functions, D3d9, L"d3d9.dll", D3D9_FUNCTIONS)

bool LoadSystemLibrary(const wchar_t* dll) { return SystemModule(dll) != nullptr; }
