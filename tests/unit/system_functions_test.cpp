#include "system_functions.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// A path that fills the buffer has been cut short, and a failed call returns 0; both give an empty
// string, which cannot match a system path.
std::wstring ModuleFile(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path, length < MAX_PATH ? length : 0);
}

std::wstring InSystemFolder(const wchar_t* dll) {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, length) + L"\\" + dll;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }
} // namespace

// Each group maps its DLL only when it is first asked for, from the system
// folder, and finds every function it lists there.
TEST(SystemFunctions, EachGroupLoadsItsDllOnFirstUseFromTheSystemFolder) {
    const struct {
        const wchar_t* dll;
        bool mappedByEveryProgram;
        bool (*anyMissing)();
    } groups[] = {
        {L"ntdll.dll", true, [] { return Ntdll().anyMissing; }},
        {L"kernel32.dll", true, [] { return Kernel32().anyMissing; }},
        {L"winmm.dll", false, [] { return Winmm().anyMissing; }},
        {L"d3d9.dll", false, [] { return D3d9().anyMissing; }},
    };
    for (const auto& group : groups) {
        SCOPED_TRACE(Narrow(group.dll));
        if (!group.mappedByEveryProgram) {
            EXPECT_EQ(GetModuleHandleW(group.dll), nullptr) << "mapped before its group was used";
        }
        EXPECT_FALSE(group.anyMissing());
        const HMODULE module = GetModuleHandleW(group.dll);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(CompareStringOrdinal(ModuleFile(module).c_str(), -1,
                                       InSystemFolder(group.dll).c_str(), -1, TRUE),
                  CSTR_EQUAL)
            << Narrow(ModuleFile(module));
    }
}
