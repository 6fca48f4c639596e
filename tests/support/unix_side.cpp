/*
 * Runs file operations through the Unix shell from inside Wine. UnixPath translates a path,
 * ShellWord quotes it, and RunUnixScript starts the shell and learns the outcome from a file that
 * the shell writes. Without a Unix path, the functions that need one return false before starting
 * anything.
 */
#include "unix_side.h"

#include "temp_folder.h"

#include <cstring>
#include <windows.h>

namespace {
std::wstring WithoutTrailingBackslash(const std::wstring& path) {
    return !path.empty() && path.back() == L'\\' ? path.substr(0, path.size() - 1) : path;
}
} // namespace

std::wstring UnixPath(const std::wstring& path) {
    typedef char*(CDECL * UnixFileNameFn)(const WCHAR*);
    // The function is an addition of Wine's kernel32, so it is looked up at run time; where it is
    // missing, the result is an empty path.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto toUnix = kernel ? reinterpret_cast<UnixFileNameFn>(reinterpret_cast<void*>(
                               GetProcAddress(kernel, "wine_get_unix_file_name")))
                         : nullptr;
    // In the \\?\ form a trailing blank or dot of the last component stays.
    std::wstring whole = WithoutTrailingBackslash(path);
    // A bare drive such as C: has just two characters and gets no prefix.
    if (whole.size() > 2 && whole[1] == L':') whole = L"\\\\?\\" + whole;
    char* unix = toUnix ? toUnix(whole.c_str()) : nullptr;
    if (!unix) return L"";
    std::wstring result(unix, unix + strlen(unix)); // the tests' paths are plain ASCII
    // Wine allocates the name on the process heap and leaves freeing it to the caller.
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

std::wstring ShellWord(const std::wstring& text) {
    std::wstring word = L"'";
    // Within single quotes the shell takes everything literally except the quote itself. So the
    // word is closed, an escaped quote added and the word opened again: a'b becomes 'a'\''b'.
    for (wchar_t c : text)
        word += c == L'\'' ? std::wstring(L"'\\''") : std::wstring(1, c);
    return word + L"'";
}

bool RunUnixScript(const std::wstring& script) {
    static unsigned counter = 0;
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring marker = std::wstring(temp) + L"bw-unix-" +
                                std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(++counter) + L".done";
    const std::wstring unixMarker = UnixPath(marker);
    if (unixMarker.empty()) return false;
    // A marker left by an earlier process with the same id would be taken for this script's
    // answer.
    DeleteFileW(marker.c_str());
    // Wine splits the command line as Windows does, so the script is one
    // double-quoted argument.
    std::wstring commandLine = L"/bin/sh -c \"";
    // The script is the condition of the if, so its last command picks the status, and the marker
    // is written after it has finished.
    for (wchar_t c :
         L"if " + script + L"; then s=ok; else s=failed; fi; echo $s > " + ShellWord(unixMarker))
        commandLine += c == L'"' ? std::wstring(L"\\\"") : std::wstring(1, c);
    commandLine += L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(L"Z:\\bin\\sh", &commandLine[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process))
        return false;
    if (process.hProcess) CloseHandle(process.hProcess);
    if (process.hThread) CloseHandle(process.hThread);
    std::string status;
    for (int waited = 0; waited < 10000; waited += 5) {
        status = ReadBytes(marker);
        // echo ends its output with a newline, so seeing one means that the status is complete; a
        // missing or half-written marker keeps the loop waiting.
        if (status.find('\n') != std::string::npos) break;
        Sleep(5);
    }
    DeleteFileW(marker.c_str());
    return status == "ok\n";
}

bool MakeUnixLink(const std::wstring& link, const std::wstring& target) {
    const std::wstring from = UnixPath(target), at = UnixPath(link);
    if (from.empty() || at.empty()) return false;
    return RunUnixScript(L"ln -s " + ShellWord(from) + L" " + ShellWord(at));
}

bool RemoveFromUnixSide(const std::wstring& path) {
    const std::wstring at = UnixPath(path);
    if (at.empty()) return false;
    return RunUnixScript(L"rm -rf " + ShellWord(at));
}
