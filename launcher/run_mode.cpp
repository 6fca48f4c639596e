// Run mode: start the emulator from the data folder and live as long as it
// does. Windows takes the end of the saver's process for the end of the
// screen saver (and locks the desktop then when resuming asks for the
// password), so the launcher ends only when the scene has ended.
#include "launcher.h"

#include "scoped.h"

#include <windows.h>

std::wstring EmulatorPath;
std::wstring EmulatorConfigPath;
std::wstring EmulatorArguments;

namespace {
// The emulator's process, kept while the launcher waits for it to end.
ScopedHandle EmulatorProcess;

bool CreateInheritablePipe(ScopedHandle& readEnd, ScopedHandle& writeEnd) {
    SECURITY_ATTRIBUTES security = {sizeof(security), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &security, 0)) return false;
    readEnd.Reset(read);
    writeEnd.Reset(write);
    return true;
}

// Replaces handle by a copy the started process cannot inherit.
bool MakeNonInheritable(ScopedHandle& handle) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle.Get(), GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return false;
    handle.Reset(copy);
    return true;
}

// Starts the command line in the launcher's own current folder and
// environment, with the read end of a pipe as its standard input and our
// own standard output and error. Our end of the pipe is closed once it has
// started, so its standard input reads end of file at once.
bool StartEmulatorProcess(const std::wstring& commandLine) {
    ScopedHandle inputReadEnd, inputWriteEnd;
    CreateInheritablePipe(inputReadEnd, inputWriteEnd);
    MakeNonInheritable(inputWriteEnd);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = SW_SHOWNORMAL;
    startup.hStdInput = inputReadEnd ? inputReadEnd.Get() : nullptr;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started = {};
    std::wstring writable = commandLine; // CreateProcessW may write into it
    if (!CreateProcessW(nullptr, &writable[0], nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS,
                        nullptr, nullptr, &startup, &started))
        return false;
    const ScopedHandle thread(started.hThread);
    EmulatorProcess.Reset(started.hProcess);
    return true;
}

// Dispatches every window message waiting for this thread.
void DispatchPendingMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
} // namespace

std::wstring ProcessCommandLine(const std::wstring& program, const std::wstring& parameters) {
    std::wstring line = program;
    if (line.empty() || line[0] != L'"') line = L"\"" + program + L"\"";
    return line + L" " + parameters;
}

void WaitForProcessEnd(HANDLE process) {
    for (;;) {
        DispatchPendingMessages();
        const DWORD woke =
            MsgWaitForMultipleObjectsEx(1, &process, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke != WAIT_OBJECT_0 + 1) return; // it ended, or there is nothing to wait on
    }
}

void RunEmulator() {
    // Without a drive root there is no data folder: a relative one would start
    // whatever DOSBox.exe lies below the current folder.
    if (DataFolder.empty()) return;
    EmulatorPath = DataFolder + L"DOSBox.exe";
    EmulatorConfigPath = DataFolder + L"dosbox.conf";
    EmulatorArguments = L"-noconsole -exit -conf \"" + EmulatorConfigPath + L"\"";
    // Nothing is reported when the start fails: the saver simply shows nothing.
    if (!StartEmulatorProcess(ProcessCommandLine(EmulatorPath, L" " + EmulatorArguments + L" ")))
        return;
    WaitForProcessEnd(EmulatorProcess.Get());
}
