/* Stands in for the emulator in the launcher benchmark: it writes the
   performance counter, as read on entry, to emulator-started.txt beside
   itself and ends. The file is written under another name and renamed, so a
   reader never sees half of it. */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    (void)instance, (void)previous, (void)commandLine, (void)show;
    wchar_t part[MAX_PATH + 32], done[MAX_PATH + 32];
    DWORD length = GetModuleFileNameW(NULL, part, MAX_PATH);
    while (length > 0 && part[length - 1] != L'\\')
        --length;
    part[length] = 0;
    wcscpy(done, part);
    wcscat(part, L"emulator-started.part");
    wcscat(done, L"emulator-started.txt");
    char text[32];
    int size = snprintf(text, sizeof(text), "%lld", (long long)now.QuadPart);
    HANDLE file =
        CreateFileW(part, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, text, (DWORD)size, &written, NULL);
    CloseHandle(file);
    return MoveFileExW(part, done, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
