/* The least a saver needs for /s: the emulator's command line, built from the
   profile's drive, started with one CreateProcessW the way the launcher
   starts it (an inherited pipe as its standard input, our own output and
   error), and then the end. The yardstick for the launcher's start. */
#include <wchar.h>
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR arguments, int show) {
    (void)instance, (void)previous, (void)arguments, (void)show;
    wchar_t profile[MAX_PATH];
    if (GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH) < 3) return 0;
    profile[3] = 0;
    wchar_t line[4 * MAX_PATH];
    swprintf(line, sizeof(line) / sizeof(line[0]),
             L"\"%lsQuillmar\\DOSBox.exe\"  -noconsole -exit -conf \"%lsQuillmar\\dosbox.conf\" ",
             profile, profile);

    SECURITY_ATTRIBUTES security = {sizeof(security), NULL, TRUE};
    HANDLE readEnd = NULL, writeEnd = NULL;
    CreatePipe(&readEnd, &writeEnd, &security, 0);
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {0};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = SW_SHOWNORMAL;
    startup.hStdInput = readEnd;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started;
    CreateProcessW(NULL, line, NULL, NULL, TRUE, NORMAL_PRIORITY_CLASS, NULL, NULL, &startup,
                   &started);
    return 0;
}
