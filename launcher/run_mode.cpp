// Run mode: start the emulator from the data folder and live as long as it
// does. Windows takes the end of the saver's process for the end of the
// screen saver (and locks the desktop then when resuming asks for the
// password), so the launcher ends only when the scene has ended.
#include "launcher.h"

#include "cover.h"
#include "file_handles.h"
#include "scoped.h"

#include <windows.h>

std::wstring EmulatorPath;
std::wstring EmulatorConfigPath;
std::wstring EmulatorArguments;

namespace {
// The emulator's process, kept while the launcher waits for it to end.
ScopedHandle EmulatorProcess;
// Held for as long as the wait lasts: a second saver that finds it starts
// nothing.
ScopedHandle OneSaverMark;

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

// The name of the mark, one per data folder, in the session's own
// namespace: another user's session cannot create or hold a name in this
// one, so nobody but this user's own programs can keep the saver from
// starting. Names are told apart by case and paths are not, so the folder
// is upper-cased; a backslash would separate namespaces, so none stays.
std::wstring OneSaverMarkName(const std::wstring& dataFolder) {
    std::wstring folder = dataFolder;
    CharUpperBuffW(&folder[0], DWORD(folder.size()));
    for (wchar_t& c : folder)
        if (c == L'\\') c = L'/';
    return L"Local\\Brimwater.Saver:" + folder;
}

// True only when this saver made the mark itself: one that already stands,
// or a name taken by an object that cannot be opened as a mark, means
// another saver (or whoever made it) holds the data folder.
bool TakeOneSaverMark(const std::wstring& dataFolder) {
    SetLastError(ERROR_SUCCESS);
    OneSaverMark.Reset(CreateMutexW(nullptr, FALSE, OneSaverMarkName(dataFolder).c_str()));
    if (OneSaverMark && GetLastError() == ERROR_ALREADY_EXISTS) OneSaverMark.Reset();
    return OneSaverMark.IsValid();
}

// Opens the file at path for reading when it is a plain file of its own, no
// folder and no link of any kind; while the handle is held, nobody can
// write, delete or rename it, but the emulator can still read it.
bool OpenPlainFileToStart(ScopedHandle& file, const std::wstring& path) {
    return OpenItself(file, path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING) &&
           IsPlainFile(file.Get(), nullptr) && FinalPathIs(file.Get(), ComparablePath(path));
}

// Starts the command line in the data folder and the launcher's own
// environment, with the read end of a pipe as its standard input and our
// own standard output and error. Our end of the pipe is closed once it has
// started, so its standard input reads end of file at once.
bool StartEmulatorProcess(const std::wstring& commandLine, const std::wstring& currentFolder) {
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
                        nullptr, currentFolder.c_str(), &startup, &started))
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
    if (!TakeOneSaverMark(DataFolder)) return;
    EmulatorPath = DataFolder + L"DOSBox.exe";
    EmulatorConfigPath = DataFolder + L"dosbox.conf";
    EmulatorArguments = L"-noconsole -exit -conf \"" + EmulatorConfigPath + L"\"";
    // A folder missing either (an uninstall under way, say) is no saver: the
    // emulator without its configuration would open a prompt that no key
    // ends. Both stay held until the emulator has been started from them.
    ScopedHandle program, configuration;
    if (!OpenPlainFileToStart(program, EmulatorPath) ||
        !OpenPlainFileToStart(configuration, EmulatorConfigPath))
        return;
    // Nothing is reported when the start fails: the saver simply shows nothing.
    // The data folder is the emulator's current folder, so the logs it writes
    // there never land in the folder the saver was started from.
    if (!StartEmulatorProcess(ProcessCommandLine(EmulatorPath, L" " + EmulatorArguments + L" "),
                              DataFolder))
        return;
    program.Reset();
    configuration.Reset();
    CoverOtherMonitors(EmulatorProcess.Get());
    WaitForProcessEnd(EmulatorProcess.Get());
    RemoveCovers();
}
