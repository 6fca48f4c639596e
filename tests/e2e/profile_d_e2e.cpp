// The profile on drive D: (profile-on-d.sh makes such a prefix). The
// installer puts the saver and the data folder on D:, the saver starts the
// real emulator from D:\Quillmar\, and the emulator's mount line names
// C:\Quillmar, where there is nothing. The emulator must then end by itself
// rather than stay on the screen.
#include "e2e.h"
#include "scope_exit.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {
const DWORD LauncherWait = 15000, EmulatorWait = 30000, WindowWait = 20000;

// The one process in the job other than `besides`, once there is one. The
// list is read from the buffer itself: the structure declares room for one
// id only, and an index past it lets the compiler drop the reads.
DWORD OtherProcessIn(HANDLE job, DWORD besides) {
    ULONG_PTR buffer[18] = {};
    auto* ids = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer);
    if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, buffer, sizeof(buffer),
                                   nullptr))
        return 0;
    const ULONG_PTR* list = reinterpret_cast<const ULONG_PTR*>(
        reinterpret_cast<const char*>(buffer) +
        offsetof(JOBOBJECT_BASIC_PROCESS_ID_LIST, ProcessIdList));
    for (DWORD i = 0; i < ids->NumberOfProcessIdsInList && i < 16; ++i)
        if (DWORD(list[i]) != besides) return DWORD(list[i]);
    return 0;
}

DWORD ActiveProcesses(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                              sizeof(accounting), nullptr);
    return accounting.ActiveProcesses;
}

// The emulator's visible window with something drawn at its middle.
bool ShowsAPicture(DWORD processId) {
    HWND window = FindWindowW(L"SDL_app", L"DOSBox");
    DWORD owner = 0;
    if (!window || !IsWindowVisible(window)) return false;
    GetWindowThreadProcessId(window, &owner);
    const RECT r = WindowRect(window);
    return owner == processId && ScreenPixel((r.left + r.right) / 2, (r.top + r.bottom) / 2) != 0;
}
} // namespace

TEST(ProfileOnD, EmulatorStartsFromDFindsNothingToMountAndEndsByItself) {
    ASSERT_EQ(PrefixDataFolder(), L"D:\\Quillmar\\") << "the prefix's profile must lie on D:";
    ASSERT_EQ(ResetInstallState(), "");
    AtScopeExit cleanUp{[] { ResetInstallState(); }};
    ASSERT_EQ(GetFileAttributesW(L"C:\\Quillmar"), INVALID_FILE_ATTRIBUTES);
    ASSERT_EQ(InstallWithInstaller(), "");
    const std::wstring saver = PrefixSystemFolder() + L"Brimwater.scr";
    ASSERT_EQ(saver.substr(0, 3), L"D:\\");
    ASSERT_NE(GetFileAttributesW((PrefixDataFolder() + L"DOSBox.exe").c_str()),
              INVALID_FILE_ATTRIBUTES);

    // The saver as Windows starts it, in a job that the emulator joins too,
    // so that nothing it leaves behind can go unseen.
    TempFolder current(L"profile-d-cwd");
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    ASSERT_TRUE(job);
    AtScopeExit endJob{[job] {
        TerminateJobObject(job, 1);
        CloseHandle(job);
    }};
    std::wstring commandLine = L"\"" + saver + L"\" /s";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION launcher = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                               nullptr, current.path.c_str(), &startup, &launcher));
    ASSERT_TRUE(AssignProcessToJobObject(job, launcher.hProcess));
    ResumeThread(launcher.hThread);
    CloseHandle(launcher.hThread);
    DWORD emulatorId = 0;
    WaitUntil([&] { return (emulatorId = OtherProcessIn(job, launcher.dwProcessId)) != 0; },
              LauncherWait);
    AtScopeExit closeLauncher{[&launcher] { CloseHandle(launcher.hProcess); }};
    ASSERT_NE(emulatorId, 0u) << "the saver started nothing";
    Process emulator;
    emulator.id = emulatorId;
    emulator.handle =
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, emulatorId);
    ASSERT_TRUE(emulator.handle) << "the emulator ended before it could be seen";
    // A process seen in the job at once may not have its image mapped yet.
    wchar_t image[MAX_PATH] = {};
    ASSERT_TRUE(WaitUntil(
        [&] {
            DWORD length = MAX_PATH;
            return QueryFullProcessImageNameW(emulator.handle, 0, image, &length) != FALSE;
        },
        LauncherWait));
    EXPECT_EQ(std::wstring(image), L"D:\\Quillmar\\DOSBox.exe");

    // What the user sees meanwhile: the emulator's window, for a moment.
    EXPECT_TRUE(WaitUntil([&] { return ShowsAPicture(emulatorId); }, WindowWait))
        << "the emulator showed nothing";
    EXPECT_TRUE(SaveScreenshot(ScreenshotFolder() + L"profile_on_d.png"));

    DWORD exitCode = 0xDEAD;
    ASSERT_TRUE(WaitForExit(emulator, EmulatorWait, &exitCode))
        << "the emulator did not end by itself";
    EXPECT_EQ(exitCode, 0u);
    // The saver lives as long as its emulator.
    EXPECT_EQ(WaitForSingleObject(launcher.hProcess, LauncherWait), WAIT_OBJECT_0);
    EXPECT_TRUE(WaitUntil([&] { return ActiveProcesses(job) == 0; }, 5000))
        << "a process of the emulator's was left running";
    // It read the configuration it was given, in its current folder's
    // stdout.txt (-noconsole), the data folder's, and nothing came to C:.
    const std::string said = ReadBytes(PrefixDataFolder() + L"stdout.txt");
    EXPECT_NE(said.find("config file D:\\Quillmar\\dosbox.conf"), std::string::npos) << said;
    EXPECT_EQ(GetFileAttributesW(L"C:\\Quillmar"), INVALID_FILE_ATTRIBUTES);
}
