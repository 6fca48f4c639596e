// Every function taken from a Windows DLL at run time, listed once here and
// grouped by DLL. The installer runs elevated from download folders, where a
// DLL of the same name may lie: importing one of these statically would load
// it from there before any of our code runs. So each group's DLL is loaded by
// its full system-folder path, on the first call of the group's accessor; a
// DLL that one mode needs (d3d9 for the preview) is mapped by that mode only.
//
// A pointer is null when its DLL or the function is missing; the caller
// decides what that means. An accessor may be called from any thread: the
// first call fills the group once (InitOnce), a concurrent one waits for it.
#pragma once

#include <windows.h>

#include <d3d9.h>
#include <mmsystem.h>
#include <winternl.h>

// A member typed after the SDK's own declaration of the function.
#define SYSTEM_FUNCTION_POINTER(name) decltype(&::name) name;

// Not in the SDK's user-mode headers: gives one object the security parts
// named, and nothing else (no walk over what a folder holds).
extern "C" NTSTATUS NTAPI NtSetSecurityObject(HANDLE handle, SECURITY_INFORMATION parts,
                                              PSECURITY_DESCRIPTOR security);

// ntdll.dll: a name taken from a listing is opened exactly as it stands,
// inside the folder already held, told apart from a swapped-in other by its
// file number, and moved by handle into another held folder; a held folder's
// security is set through its hold. A test may point one at a recorder of
// its own.
#define NTDLL_FUNCTIONS(X)                                                                         \
    X(NtCreateFile)                                                                                \
    X(NtQueryInformationFile)                                                                      \
    X(NtQueryObject)                                                                               \
    X(NtSetInformationFile)                                                                        \
    X(NtSetSecurityObject)                                                                         \
    X(RtlNtStatusToDosError)

// kernel32.dll: calls that are used only where Windows offers them. Windows 7
// has SetDefaultDllDirectories only with a later update.
#define KERNEL32_FUNCTIONS(X)                                                                      \
    X(GetLongPathNameW)                                                                            \
    X(SetDefaultDllDirectories)

// winmm.dll: the 1-millisecond timer before the first short sleep.
#define WINMM_FUNCTIONS(X) X(timeBeginPeriod)

// d3d9.dll: the preview's drawing.
#define D3D9_FUNCTIONS(X) X(Direct3DCreate9)

// One struct per DLL; anyMissing is true when a pointer of it stays null.
struct NtdllFunctions {
    NTDLL_FUNCTIONS(SYSTEM_FUNCTION_POINTER)
    bool anyMissing;
};
struct Kernel32Functions {
    KERNEL32_FUNCTIONS(SYSTEM_FUNCTION_POINTER)
    bool anyMissing;
};
struct WinmmFunctions {
    WINMM_FUNCTIONS(SYSTEM_FUNCTION_POINTER)
    bool anyMissing;
};
struct D3d9Functions {
    D3D9_FUNCTIONS(SYSTEM_FUNCTION_POINTER)
    bool anyMissing;
};
const NtdllFunctions& Ntdll();
const Kernel32Functions& Kernel32();
const WinmmFunctions& Winmm();
const D3d9Functions& D3d9();

// Loads the DLL by its full system-folder path, so that a later load by name
// finds it already there; true when it is loaded.
bool LoadSystemLibrary(const wchar_t* dll);
