#include "e2e.h"

#include "unix_side.h"

#include "temp_folder.h"

#include <objidl.h>
#include <gdiplus.h>
#include <psapi.h>
#include <shlobj.h>

// An unset and an empty variable both give an empty path. Otherwise slashes turn into backslashes
// behind Z:, so /tmp/a.exe becomes Z:\tmp\a.exe. Bytes are widened one by one, so the variable has
// to hold plain ASCII.
std::wstring ArtefactPath(const char* variable) {
    const char* value = getenv(variable);
    if (!value || !*value) return L"";
    std::wstring path = L"Z:";
    for (const char* p = value; *p; ++p)
        path += *p == '/' ? L'\\' : wchar_t(*p);
    return path;
}

std::wstring ScreenshotFolder() {
    std::wstring folder = ArtefactPath("BRIMWATER_SHOTS");
    if (folder.empty()) return L"";
    if (folder.back() != L'\\') folder += L'\\';
    // Missing parent folders are made too. The result is ignored, so a folder that already exists
    // is no error.
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    return folder;
}

bool StartProgram(const std::wstring& exe, const std::wstring& params, Process& process,
                  const std::wstring& currentFolder) {
    // The quotes keep blanks in the program's path from splitting it. The parameters are appended
    // as they are and must bring their own quotes where they need them.
    std::wstring commandLine = L"\"" + exe + L"\"" + (params.empty() ? L"" : L" " + params);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    // CreateProcessW may write into the command line, so it gets a mutable buffer and not a
    // constant string. With no application name given, the quoted first word says what to start.
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        currentFolder.empty() ? nullptr : currentFolder.c_str(), &startup, &info))
        return false;
    CloseHandle(info.hThread);
    process.handle = info.hProcess;
    process.id = info.dwProcessId;
    return true;
}

bool WaitForExit(Process& process, DWORD milliseconds, DWORD* exitCode) {
    if (!process.handle) return false;
    // On a timeout the handle stays open, so the caller can wait again or kill the program.
    if (WaitForSingleObject(process.handle, milliseconds) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(process.handle, &code);
    if (exitCode) *exitCode = code;
    CloseHandle(process.handle);
    // The null marks the program as ended: a later KillProgram, such as the one in
    // StartedProgram's destructor, then does nothing instead of using a closed handle.
    process.handle = nullptr;
    return true;
}

void KillProgram(Process& process) {
    if (!process.handle) return;
    TerminateProcess(process.handle, 1);
    // TerminateProcess returns before the process is gone, so its end is awaited, for five seconds
    // at most.
    WaitForSingleObject(process.handle, 5000);
    CloseHandle(process.handle);
    process.handle = nullptr;
}

Job::~Job() {
    if (!handle) return;
    TerminateJobObject(handle, 1);
    CloseHandle(handle);
}

bool Job::Start(const std::wstring& exe, const std::wstring& params,
                const std::wstring& currentFolder, Process& process, HANDLE output) {
    std::wstring commandLine = L"\"" + exe + L"\"" + (params.empty() ? L"" : L" " + params);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (output) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = startup.hStdError = output;
    }
    PROCESS_INFORMATION info = {};
    if (!handle ||
        !CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, output != nullptr,
                        CREATE_SUSPENDED, nullptr,
                        currentFolder.empty() ? nullptr : currentFolder.c_str(), &startup, &info))
        return false;
    const bool joined = AssignProcessToJobObject(handle, info.hProcess) != FALSE;
    if (!joined) TerminateProcess(info.hProcess, 1);
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    process.handle = info.hProcess;
    process.id = info.dwProcessId;
    return joined;
}

namespace {
JOBOBJECT_BASIC_ACCOUNTING_INFORMATION Accounting(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                              sizeof(accounting), nullptr);
    return accounting;
}
} // namespace

DWORD Job::ProcessesStarted() const { return Accounting(handle).TotalProcesses; }
DWORD Job::ProcessesRunning() const { return Accounting(handle).ActiveProcesses; }

bool HasModuleLoaded(const Process& process, const std::wstring& name) {
    HMODULE modules[512];
    DWORD bytes = 0;
    if (!EnumProcessModules(process.handle, modules, sizeof(modules), &bytes)) return false;
    for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < 512; ++i) {
        wchar_t base[MAX_PATH];
        if (GetModuleBaseNameW(process.handle, modules[i], base, MAX_PATH) &&
            lstrcmpiW(base, name.c_str()) == 0)
            return true;
    }
    return false;
}

namespace {
// Carries the search through the one LPARAM that EnumWindows passes on. The title is borrowed and
// must outlive the enumeration; found stays null when nothing matches.
struct FindRequest {
    DWORD processId;
    const std::wstring* title;
    HWND found;
};

// TRUE asks for the next window, FALSE stops the enumeration at the first match. The cheap process
// test comes before the title is fetched.
BOOL CALLBACK FindTop(HWND hwnd, LPARAM param) {
    auto* request = reinterpret_cast<FindRequest*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != request->processId) return TRUE;
    wchar_t title[512] = {};
    // At most 511 characters and the terminator fit, so a longer title is cut and does not equal
    // the full one sought.
    GetWindowTextW(hwnd, title, 512);
    if (*request->title != title) return TRUE;
    request->found = hwnd;
    return FALSE;
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM param) {
    // The pair holds the parent, needed to drop the deeper descendants that EnumChildWindows also
    // visits and to convert coordinates, and the list to append to.
    auto* list = reinterpret_cast<std::pair<HWND, std::vector<ChildInfo>*>*>(param);
    if (GetParent(hwnd) != list->first) return TRUE; // direct children only
    ChildInfo info = {};
    info.hwnd = hwnd;
    info.id = GetDlgCtrlID(hwnd);
    wchar_t buffer[512] = {};
    GetClassNameW(hwnd, buffer, 512);
    info.className = buffer;
    GetWindowTextW(hwnd, buffer, 512);
    info.text = buffer;
    GetWindowRect(hwnd, &info.rect);
    // A RECT is laid out as two POINTs, so one call converts both corners from screen to client
    // coordinates. With the parent's client origin at (100,50), a child at (110,80)-(190,100)
    // becomes (10,30)-(90,50).
    MapWindowPoints(nullptr, list->first, reinterpret_cast<POINT*>(&info.rect), 2);
    // This asks about the ancestors as well: a child whose own style has WS_VISIBLE still counts
    // as hidden while its parent is hidden.
    info.visible = IsWindowVisible(hwnd) != FALSE;
    info.style = DWORD(GetWindowLongW(hwnd, GWL_STYLE));
    list->second->push_back(info);
    return TRUE;
}
} // namespace

HWND FindTopWindow(DWORD processId, const std::wstring& title) {
    FindRequest request = {processId, &title, nullptr};
    EnumWindows(FindTop, reinterpret_cast<LPARAM>(&request));
    return request.found;
}

HWND WaitForTopWindow(DWORD processId, const std::wstring& title, DWORD milliseconds) {
    HWND found = nullptr;
    // The lambda stores each lookup in found, so the result is the last one made: the window, or
    // null when the time ran out.
    WaitUntil([&] { return (found = FindTopWindow(processId, title)) != nullptr; }, milliseconds);
    return found;
}

std::vector<ChildInfo> ListChildren(HWND parent) {
    std::vector<ChildInfo> children;
    std::pair<HWND, std::vector<ChildInfo>*> list(parent, &children);
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&list));
    return children;
}

// The result points into the list passed in, so it is valid only while that list lives and is not
// changed. The first child wins when ids repeat.
const ChildInfo* FindChild(const std::vector<ChildInfo>& children, int id) {
    for (const auto& child : children)
        if (child.id == id) return &child;
    return nullptr;
}

SIZE ClientSize(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    return {client.right - client.left, client.bottom - client.top};
}

HWND ShownChild(HWND parent, int id) {
    const auto children = ListChildren(parent);
    const ChildInfo* child = FindChild(children, id);
    return child && child->visible ? child->hwnd : nullptr;
}

POINT ClientOrigin(HWND window) {
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    return origin;
}

RECT WindowRect(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Describe(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

std::string Utf8(const std::wstring& text) {
    // The first call only measures. As the length is passed explicitly, no terminator is counted
    // or written; empty text measures 0 and skips the second call.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], size, nullptr,
                            nullptr);
    return out;
}

HWND FocusOf(HWND window) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    // GetFocus would tell only of the calling thread's own input queue, so the window's thread is
    // queried instead. Null means either that the query failed or that nothing in that thread has
    // the focus.
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

HWND WaitForFocus(HWND window, HWND expected, DWORD milliseconds) {
    HWND seen = nullptr;
    WaitUntil([&] { return (seen = FocusOf(window)) == expected; }, milliseconds);
    return seen;
}

bool WaitUntil(const std::function<bool()>& condition, DWORD milliseconds) {
    DWORD start = GetTickCount();
    for (;;) {
        if (condition()) return true;
        // The condition is tried before the clock is read, so it runs at least once even with a
        // limit of 0. The unsigned difference survives a wrap of the tick count: from 0xFFFFFFF0
        // to 0x10 it is 32.
        if (GetTickCount() - start > milliseconds) return false;
        Sleep(20);
    }
}

bool PumpUntil(const std::function<bool()>& condition, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        if (condition()) return true;
        if (GetTickCount() - start > milliseconds) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

namespace {
DWORD WINAPI RunWork(void* work) {
    (*static_cast<std::function<void()>*>(work))();
    return 0;
}
} // namespace

bool RunOnThreadWithin(std::function<void()> work, DWORD milliseconds, SIZE_T stackBytes) {
    // Kept on the heap: a thread that does not end in time still uses it.
    auto* kept = new std::function<void()>(std::move(work));
    HANDLE thread = CreateThread(nullptr, stackBytes, RunWork, kept,
                                 stackBytes ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr);
    if (!thread) {
        delete kept;
        return false;
    }
    DWORD code = 1;
    const bool ended = WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0 &&
                       GetExitCodeThread(thread, &code) && code == 0;
    CloseHandle(thread);
    if (ended) delete kept;
    return ended;
}

// SendMessageW returns after the button has handled the click, so a click whose handler opens a
// modal dialog blocks here until that dialog closes.
void ClickButton(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

void PressKey(HWND window, WORD virtualKey, bool shift, bool alt) {
    if (window) SetForegroundWindow(window);
    SendKeyStroke(virtualKey, shift, alt);
    Sleep(100);
}

void SendKeyStroke(WORD virtualKey, bool shift, bool alt) {
    std::vector<INPUT> inputs;
    auto key = [&](WORD vk, bool up) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        // As a keyboard sends it: the emulator reads the scan code alone.
        input.ki.wScan = WORD(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    if (shift) key(VK_SHIFT, false);
    if (alt) key(VK_MENU, false);
    key(virtualKey, false);
    key(virtualKey, true);
    if (alt) key(VK_MENU, true);
    if (shift) key(VK_SHIFT, true);
    SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
}

HWND WaitForEmulatorRunningWin(DWORD milliseconds, std::wstring* title) {
    HWND emulator = nullptr;
    std::wstring text;
    const bool running = WaitUntil(
        [&] {
            if (!(emulator = FindWindowW(L"SDL_app", nullptr))) return false;
            wchar_t buffer[256] = {};
            GetWindowTextW(emulator, buffer, 256);
            text = buffer;
            return text.size() > 3 && text.compare(text.size() - 3, 3, L"WIN") == 0;
        },
        milliseconds);
    if (title) *title = text;
    return running ? emulator : nullptr;
}

bool PressKeyUntilEnded(HWND window, HANDLE process, DWORD milliseconds) {
    return WaitUntil(
        [&] {
            PressKey(window, VK_SPACE);
            return WaitForSingleObject(process, 500) == WAIT_OBJECT_0;
        },
        milliseconds);
}

void ClickAt(int screenX, int screenY) {
    SetCursorPos(screenX, screenY);
    // Neither event carries a movement, so both take place where SetCursorPos left the cursor.
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, inputs, sizeof(INPUT));
    Sleep(100);
}

void SendMouse(DWORD flags, int x, int y) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    // Without the absolute flag x and y are ignored and dx and dy stay 0, so a button event
    // happens at the cursor's present place.
    if (flags & MOUSEEVENTF_ABSOLUTE) {
        // Absolute input runs from 0 to 65535 across the primary screen, hence the width less one:
        // on a screen 1024 wide, x 0 gives 0 and x 1023 gives 65535. MulDiv keeps a 64-bit
        // product, so the multiplication does not overflow.
        input.mi.dx = MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
        input.mi.dy = MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    }
    SendInput(1, &input, sizeof(input));
    Sleep(30);
}

void DragMouse(POINT from, POINT to) {
    SetCursorPos(from.x, from.y);
    Sleep(30);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    // Going from x 100 to 180, the moves reach 120, 140, 160 and 180. Multiplying before dividing
    // makes the fourth one land exactly on the target, whatever the distance.
    for (int step = 1; step <= 4; ++step)
        SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, from.x + (to.x - from.x) * step / 4,
                  from.y + (to.y - from.y) * step / 4);
    SendMouse(MOUSEEVENTF_LEFTUP);
    Sleep(200);
}

POINT CaptionMiddle(HWND window) {
    const RECT frame = WindowRect(window);
    // The caption is taken as the strip between the frame's top and the client area's top. A frame
    // from 100 to 500 across with its top at 50 and the client area at 80 gives (300,65).
    return {(frame.left + frame.right) / 2, (frame.top + ClientOrigin(window).y) / 2};
}

RECT DragCaptionBy(HWND window, int dx, int dy, DWORD milliseconds) {
    const RECT start = WindowRect(window);
    const POINT grip = CaptionMiddle(window);
    DragMouse(grip, {grip.x + dx, grip.y + dy});
    RECT seen = start;
    // The other process moves its window some time after the input was sent, so the position is
    // polled. Only left and top decide; on a timeout the last rectangle comes back, and the caller
    // has to compare it.
    WaitUntil(
        [&] {
            seen = WindowRect(window);
            return seen.left == start.left + dx && seen.top == start.top + dy;
        },
        milliseconds);
    return seen;
}

HBITMAP TopDownDib(int width, int height, void** bits) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first in memory; a positive one would store the rows from
    // the bottom up.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // The pixel memory belongs to the bitmap, so *bits is valid until the bitmap is deleted.
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

std::vector<DWORD> CaptureScreenArea(int x, int y, int width, int height) {
    std::vector<DWORD> pixels(size_t(width) * height);
    void* bits = nullptr;
    HBITMAP bitmap = TopDownDib(width, height, &bits);
    // Without a bitmap the result still has width * height entries, all 0.
    if (!bitmap) return pixels;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, x, y, SRCCOPY);
    // GDI may batch its calls, so the copy is forced to finish before the memory is read directly.
    GdiFlush();
    // Rows of 32-bit pixels need no padding, so one index runs through the whole picture. The top
    // byte is no part of the colour and is cleared so that pixels compare equal by colour alone.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<const DWORD*>(bits)[i] & 0xFFFFFF;
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

namespace {
bool PngEncoder(CLSID* clsid) {
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    if (size == 0) return false;
    // The size is in bytes and exceeds count structures, because the strings they point to lie in
    // the same block.
    std::vector<BYTE> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    Gdiplus::GetImageEncoders(count, size, codecs);
    for (UINT i = 0; i < count; ++i)
        if (wcscmp(codecs[i].MimeType, L"image/png") == 0) {
            *clsid = codecs[i].Clsid;
            return true;
        }
    return false;
}

// The caller owns the bitmap returned. It is taken out of the memory context first, since GDI+
// must not be given a bitmap that is still selected.
HBITMAP CaptureScreen(const RECT& area) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return bitmap;
}
} // namespace

bool SaveScreenArea(const std::wstring& pngPath, const RECT& area) {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return false;
    HBITMAP bitmap = CaptureScreen(area);
    bool ok = false;
    {
        // The inner scope ends the image before its source bitmap is deleted and before GDI+ shuts
        // down, both of which have to come after it.
        Gdiplus::Bitmap image(bitmap, nullptr);
        CLSID png;
        ok = PngEncoder(&png) && image.Save(pngPath.c_str(), &png, nullptr) == Gdiplus::Ok;
    }
    DeleteObject(bitmap);
    Gdiplus::GdiplusShutdown(token);
    return ok;
}

bool SaveScreenshot(const std::wstring& pngPath) {
    return SaveScreenArea(pngPath,
                          RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
}

COLORREF ScreenPixel(int x, int y) {
    HDC screen = GetDC(nullptr);
    COLORREF colour = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return colour;
}

// The value stays in the registry after the test, so it also applies to programs started by later
// ones until it is set again.
void SetPrefixDpi(int dpi) {
    DWORD value = DWORD(dpi);
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &value,
                    sizeof(value));
}

namespace {
std::wstring PrefixDriveRoot() {
    wchar_t profile[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, 0, profile);
    return std::wstring(profile).substr(0, 3);
}
} // namespace

bool PrefixIs64Bit() {
    const char* arch = getenv("BRIMWATER_PREFIX_ARCH");
    return arch && std::string(arch) == "win64";
}

std::wstring PrefixSystemFolder() {
    return PrefixDriveRoot() + (PrefixIs64Bit() ? L"Windows\\SysWOW64\\" : L"Windows\\system32\\");
}

namespace {
// The prefix's system folders by name, each as this program reaches it. A
// 32-bit program's system32 is redirected to SysWOW64 on 64-bit Windows;
// Sysnative is the way past that to the 64-bit one.
std::vector<std::pair<std::wstring, std::wstring>> PrefixSystemFolders() {
    const std::wstring windows = PrefixDriveRoot() + L"Windows\\";
    if (!PrefixIs64Bit()) return {{L"system32", windows + L"system32\\"}};
    return {{L"system32", windows + L"Sysnative\\"}, {L"syswow64", windows + L"SysWOW64\\"}};
}
} // namespace

std::set<std::wstring> SystemFoldersHolding(const std::wstring& name) {
    std::set<std::wstring> holding;
    for (const auto& folder : PrefixSystemFolders())
        if (GetFileAttributesW((folder.second + name).c_str()) != INVALID_FILE_ATTRIBUTES)
            holding.insert(folder.first);
    return holding;
}

std::wstring PrefixDataFolder() { return PrefixDriveRoot() + L"Quillmar\\"; }

std::string ResetInstallState(bool linksPlanted) {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    std::vector<std::wstring> paths = {PrefixDataFolder(), std::wstring(temp) + L"Quillmar.zip"};
    for (const auto& folder : PrefixSystemFolders())
        paths.push_back(folder.second + L"Brimwater.scr");
    // Each name comes with a blank in front, so the list can be put straight behind a message; an
    // empty string means that nothing is left.
    auto leftovers = [&] {
        std::string names;
        for (const std::wstring& path : paths)
            if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
                names += " " + Utf8(path);
        return names;
    };
    // RemoveTree lists the folder it is handed without asking whether that is itself a link, so
    // with planted links this pass would delete files in a link's target.
    if (!linksPlanted) {
        for (const std::wstring& path : paths) {
            // DeleteFileW refuses read-only files, so the attribute is cleared first. It also
            // fails on a folder, which RemoveTree then takes; a path that does not exist passes
            // through both without effect.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!DeleteFileW(path.c_str())) RemoveTree(path);
        }
    }
    // From the Unix side, links go as links, dangling ones too. A Unix
    // program started from a test changes what GetSysColor tells that test
    // under Wine, so only when it is needed.
    if (linksPlanted || !leftovers().empty()) {
        std::wstring script = L"rm -rf";
        for (const std::wstring& path : paths)
            script += L" " + ShellWord(UnixPath(path));
        RunUnixScript(script);
    }
    // The script's own result is not used: looking again decides whether the state is clean.
    const std::string names = leftovers();
    return names.empty() ? "" : "leftover from an earlier test that cannot be removed:" + names;
}

std::string InstallWithInstaller() {
    const DWORD windowWait = 20000, installWait = 60000, exitWait = 15000;
    StartedProgram installer;
    if (!StartProgram(ArtefactPath("BRIMWATER_INSTALLER"), L"", installer.process))
        return "the installer did not start";
    HWND window = WaitForTopWindow(installer.process.id, kInstallerTitle, windowWait);
    if (!window) return "the installer's window did not appear";
    HWND button = nullptr;
    if (!WaitUntil([&] { return (button = ShownChild(window, InstallButton)) != nullptr; },
                   windowWait))
        return "the installer offered no install button";
    ClickButton(button);
    if (!WaitUntil([&] { return (button = ShownChild(window, CloseButton)) != nullptr; },
                   installWait))
        return "the installer never finished installing";
    ClickButton(button);
    if (!WaitForExit(installer.process, exitWait, nullptr)) return "the installer did not end";
    return "";
}

namespace {
void ListBelow(const std::wstring& folder, std::set<std::wstring>& listing) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            listing.insert(path + L"\\");
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                ListBelow(path + L"\\", listing);
        } else {
            const uint64_t size = uint64_t(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
            const uint64_t time = uint64_t(found.ftLastWriteTime.dwHighDateTime) << 32 |
                                  found.ftLastWriteTime.dwLowDateTime;
            listing.insert(path + L" " + std::to_wstring(size) + L" " + std::to_wstring(time));
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
}
} // namespace

std::set<std::wstring> ListingBelow(const std::wstring& folder) {
    std::set<std::wstring> listing;
    ListBelow(folder, listing);
    return listing;
}

std::string ListingDifference(const std::set<std::wstring>& before,
                              const std::set<std::wstring>& after) {
    std::string text;
    for (const std::wstring& line : after)
        if (!before.count(line)) text += "\n  new or changed: " + Utf8(line);
    for (const std::wstring& line : before)
        if (!after.count(line)) text += "\n  gone or changed: " + Utf8(line);
    return text;
}
