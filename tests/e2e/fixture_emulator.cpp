// Takes the emulator's place in the data folder for the launcher's tests: it
// writes down how it was started into fixture-record.txt beside itself and
// ends. One "key=value" line each: the command line, the current folder, what
// its standard input is, and whether reading that input meets end of file,
// which happens only once every other holder of the pipe's write end (the
// launcher) has closed it. It also writes a line to its standard output and
// error, so a test can see where those lead.
#include <windows.h>

#include <cstring>
#include <string>

namespace {
const DWORD ReadTimeout = 10000;

DWORD WINAPI ReadStandardInput(void* result) {
    char byte = 0;
    DWORD read = 0;
    BOOL ok = ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr);
    DWORD error = ok ? 0 : GetLastError();
    auto* text = static_cast<std::wstring*>(result);
    if ((ok && read == 0) || error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
        *text = L"end of file";
    else if (ok)
        *text = L"data";
    else
        *text = L"error " + std::to_wstring(error);
    return 0;
}

std::wstring InputType() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (!input || input == INVALID_HANDLE_VALUE) return L"none";
    switch (GetFileType(input)) {
    case FILE_TYPE_PIPE:
        return L"pipe";
    case FILE_TYPE_DISK:
        return L"disk";
    case FILE_TYPE_CHAR:
        return L"char";
    default:
        return L"unknown";
    }
}

std::wstring InputEnd() {
    std::wstring result = L"no end of file";
    HANDLE reader = CreateThread(nullptr, 0, ReadStandardInput, &result, 0, nullptr);
    if (!reader) return L"no thread";
    if (WaitForSingleObject(reader, ReadTimeout) != WAIT_OBJECT_0) return L"no end of file";
    CloseHandle(reader);
    return result;
}

void WriteLine(DWORD which, const char* text) {
    HANDLE handle = GetStdHandle(which);
    DWORD written = 0;
    if (handle && handle != INVALID_HANDLE_VALUE)
        WriteFile(handle, text, DWORD(strlen(text)), &written, nullptr);
}

std::wstring OwnFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// Written under another name and then renamed, so a reader never sees half.
void WriteRecord(const std::wstring& text) {
    const std::wstring part = OwnFolder() + L"fixture-record.part";
    HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
    MoveFileExW(part.c_str(), (OwnFolder() + L"fixture-record.txt").c_str(),
                MOVEFILE_REPLACE_EXISTING);
}
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    std::wstring record = L"command line=" + std::wstring(GetCommandLineW()) + L"\n";
    record += L"current folder=" + std::wstring(folder) + L"\n";
    record += L"standard input=" + InputType() + L"\n";
    WriteLine(STD_OUTPUT_HANDLE, "fixture standard output\n");
    WriteLine(STD_ERROR_HANDLE, "fixture standard error\n");
    record += L"input end=" + InputEnd() + L"\n";
    WriteRecord(record);
    ExitProcess(0);
}
