// The built installer as Windows sees it: its resources read back through
// Windows' own functions, and how it starts when whole and when damaged.
#include "e2e.h"
#include "maker_page.h"
#include "pe_image.h"
#include "temp_folder.h"

#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

namespace {
// MAKELANGID packs the sublanguage above the ten bits of the primary language: (1 << 10) | 9 is
// 1033, the language the lookups below insist on.
const WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
// The id by which the picture is found among the window's children, both to measure it and to tell
// that it is on screen.
const int kPictureControl = 0;

std::wstring Installer() { return ArtefactPath("BRIMWATER_INSTALLER"); }

// The build's background picture, as the installer carries it.
std::wstring CarriedBackground() {
    // Wine by default maps drive Z: to the Unix root, so an absolute path such as /a/b.png becomes
    // Z:\a\b.png. Bytes are widened one at a time, so the path has to be plain ASCII.
    std::wstring path = L"Z:";
    for (const char* p = BRIMWATER_BACKGROUND_PNG; *p; ++p)
        path += *p == '/' ? L'\\' : wchar_t(*p);
    return path;
}

// The installer's resources, mapped as data: none of its code runs.
struct ResourceFile {
    // A failed load leaves module null instead of throwing, so a test asserts it before reading
    // resources.
    explicit ResourceFile(const std::wstring& path)
        : module(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
    ~ResourceFile() {
        if (module) FreeLibrary(module);
    }
    // Two copies would each free the same module handle, so copying is ruled out.
    ResourceFile(const ResourceFile&) = delete;
    ResourceFile& operator=(const ResourceFile&) = delete;
    HMODULE module;
};

// A resource of language 1033 exactly; empty when there is none.
std::string ResourceBytes(HMODULE module, LPCWSTR type, int id) {
    HRSRC found = FindResourceExW(module, type, MAKEINTRESOURCEW(id), kEnglishUs);
    // A resource that is missing and one that cannot be read both come back empty. The tests
    // notice through their checks on the exact size.
    if (!found) return "";
    const void* data = LockResource(LoadResource(module, found));
    if (!data) return "";
    // LockResource points into the mapped module. Copying with an explicit length keeps NUL bytes
    // inside the data and lets the result outlive the module.
    return std::string(static_cast<const char*>(data), SizeofResource(module, found));
}

// Asks for the size first, then fills a string of that size. Pointers handed out by QueryVersion
// lead into this string, so it must stay alive and unchanged while they are in use.
std::string VersionBlock(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::string block(size, '\0');
    // A size of 0 means there is no version data; testing it first keeps the second call from
    // running with an empty buffer.
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, &block[0])) return "";
    return block;
}

// On success value points into block and is not a copy. For the fixed part and the translation,
// length counts bytes. The const_cast only suits the API's signature, since the callers just read.
bool QueryVersion(const std::string& block, const std::wstring& item, const void** value,
                  UINT* length) {
    return VerQueryValueW(block.data(), item.c_str(), const_cast<void**>(value), length) != 0;
}

// The text as it lies in memory, two bytes per character with the low one first: "A" gives 41 00.
// It lets a plain byte search find UTF-16 text within a version block.
std::string Utf16Bytes(const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// The start tag of the first element named tag at or after from ("" if none).
std::string StartTag(const std::string& xml, const std::string& tag, size_t from = 0) {
    // "<tag" alone would also match longer names, so the character after it has to end the name.
    // Looking for "assembly", a match on <assemblyIdentity sees 'I' and the search moves on.
    for (size_t at = xml.find("<" + tag, from); at != std::string::npos;
         at = xml.find("<" + tag, at + 1)) {
        // If the match ends the text, this index equals xml.size(), where a const string yields
        // NUL, and the match is turned down.
        const char next = xml[at + 1 + tag.size()];
        if (next == ' ' || next == '\n' || next == '\r' || next == '\t' || next == '>' ||
            next == '/')
            return xml.substr(at, xml.find('>', at) + 1 - at);
    }
    return "";
}

::testing::AssertionResult HasAttribute(const std::string& tag, const std::string& name,
                                        const std::string& value) {
    for (const char* space : {" ", "\n", "\t", "\r"})
        if (tag.find(space + name + "=\"" + value + "\"") != std::string::npos)
            return ::testing::AssertionSuccess();
    // A missing element fails here too: StartTag gives "", in which no attribute can be found.
    return ::testing::AssertionFailure() << tag << " lacks " << name << "=\"" << value << "\"";
}

// Carried through EnumWindows by its LPARAM: the process id goes in, the matching handles come
// out.
struct WindowsOfProcess {
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindowOf(HWND hwnd, LPARAM param) {
    auto* request = reinterpret_cast<WindowsOfProcess*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == request->processId) request->found.push_back(hwnd);
    // FALSE would end the enumeration at this window and lose the rest.
    return TRUE;
}

// EnumWindows makes its callbacks before it returns, so the request can live on the stack. The
// handles are a snapshot: a window may be gone when its text is read, and then its empty text
// matches no title.
std::vector<HWND> TopWindowsOf(DWORD processId) {
    WindowsOfProcess request = {processId, {}};
    EnumWindows(CollectWindowOf, reinterpret_cast<LPARAM>(&request));
    return request.found;
}

// The zeroed buffer makes a failed call give an empty name, which equals none of the classes
// compared.
std::wstring ClassOf(HWND hwnd) {
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    return name;
}

// Titles longer than 511 characters are cut. For another process's window this reads the stored
// caption without sending a message, so a busy installer cannot stall the polling.
std::wstring TextOf(HWND hwnd) {
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    return text;
}

// The installer's main window: titled like the message box, but not one. It
// is built hidden while the self-check runs, so `shownOnly` asks whether it
// is on screen, and otherwise whether it exists at all.
bool HasMainWindow(DWORD processId, bool shownOnly) {
    // The title is shared with the damaged-file message, so the class has to tell them apart:
    // #32770 is the class Windows gives dialogs and message boxes.
    for (HWND hwnd : TopWindowsOf(processId))
        if (TextOf(hwnd) == kInstallerTitle && ClassOf(hwnd) != L"#32770" &&
            (!shownOnly || IsWindowVisible(hwnd)))
            return true;
    return false;
}

// A shown top-level window of the process with the installer's title: its
// main window, or the damaged-file message where that shows instead. Null
// when none shows in time.
HWND WaitForShownWindowTitledAsInstaller(DWORD processId) {
    HWND window = nullptr;
    const bool shown = WaitUntil(
        [&] {
            // If several windows match in one pass, the last one enumerated is kept. Callers check
            // its class to learn whether they got the main window or the message.
            for (HWND hwnd : TopWindowsOf(processId))
                if (TextOf(hwnd) == kInstallerTitle && IsWindowVisible(hwnd)) window = hwnd;
            return window != nullptr;
        },
        20000);
    return shown ? window : nullptr;
}

// Starts exe and checks that it shows the damaged-file message and nothing
// else: no window shown before or after it, and exit code 0 once it is closed.
void ExpectOnlyTheDamagedMessage(const std::wstring& exe) {
    StartedProgram run;
    ASSERT_TRUE(StartProgram(exe, L"", run.process));
    HWND box = WaitForShownWindowTitledAsInstaller(run.process.id);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ClassOf(box), L"#32770") << "a message box, not the installer's window";
    const std::vector<ChildInfo> children = ListChildren(box);
    bool saysDamaged = false;
    for (const ChildInfo& child : children)
        if (child.className == L"Static" && child.text == kDamagedText) saysDamaged = true;
    EXPECT_TRUE(saysDamaged);
    EXPECT_FALSE(HasMainWindow(run.process.id, false)) << "the hidden window outlived the check";

    const ChildInfo* ok = FindChild(children, IDOK);
    ASSERT_NE(ok, nullptr);
    ClickButton(ok->hwnd);
    bool mainWindowSeen = false;
    WaitUntil(
        [&] {
            mainWindowSeen = mainWindowSeen || HasMainWindow(run.process.id, true);
            return WaitForSingleObject(run.process.handle, 0) == WAIT_OBJECT_0;
        },
        20000);
    EXPECT_FALSE(mainWindowSeen) << "the window opened after the message";
    DWORD code = 1;
    ASSERT_TRUE(WaitForExit(run.process, 1000, &code));
    EXPECT_EQ(code, 0u);
}

// Starts exe and checks that its window opens and shows the carried
// picture, then closes it.
void ExpectTheWindowWithItsPicture(const std::wstring& exe) {
    // GDI+ must still decode the picture with the DLL search restricted.
    SetPrefixDpi(96);
    StartedProgram run;
    ASSERT_TRUE(StartProgram(exe, L"", run.process));
    const HWND window = WaitForShownWindowTitledAsInstaller(run.process.id);
    ASSERT_NE(window, nullptr);
    // The damaged-file message has the same title, so finding a window does not yet prove that the
    // installer opened.
    ASSERT_EQ(ClassOf(window), L"BrimwaterWindow") << "not the damaged-file message";

    // Kept outside the lambda because picture refers to an element of this list and is used long
    // after the wait.
    std::vector<ChildInfo> children;
    const ChildInfo* picture = nullptr;
    // The window can be on screen before its picture control exists, so the children are listed
    // afresh on each pass.
    ASSERT_TRUE(WaitUntil(
        [&] {
            children = ListChildren(window);
            picture = FindChild(children, kPictureControl);
            return picture != nullptr;
        },
        10000));
    EXPECT_TRUE(picture->visible);
    // At 96 DPI the control measures the same as the picture, which is what lets one point serve
    // for both the file and the screen below.
    EXPECT_EQ(picture->rect.right - picture->rect.left, 640);
    EXPECT_EQ(picture->rect.bottom - picture->rect.top, 360);

    // The picture on screen is the carried one, pixel for pixel at 96 DPI.
    Gdiplus::GdiplusStartupInput input;
    // GDI+ has to be started in this process before the Bitmap below can be created.
    ULONG_PTR token = 0;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    {
        // The inner block destroys the bitmap before GdiplusShutdown runs; a GDI+ object must not
        // outlive the shutdown.
        Gdiplus::Bitmap carried(CarriedBackground().c_str());
        ASSERT_EQ(carried.GetLastStatus(), Gdiplus::Ok);
        // The samples are read from the screen itself, so another window on top would spoil them.
        // The flags make the zero position and size count for nothing and leave the focus alone.
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // The control's rectangle is relative to the client area. Converting its corner once gives
        // the screen position of picture pixel (0, 0), to which the sample points are added.
        POINT origin = {picture->rect.left, picture->rect.top};
        ClientToScreen(window, &origin);
        // The centre of the 640 by 360 picture and a point towards each corner, so that a shifted,
        // scaled or partly drawn picture is likely to miss at least one.
        const POINT samples[] = {{5, 5}, {320, 180}, {600, 40}, {40, 330}, {500, 300}};
        auto carriedAt = [&](const POINT& p) {
            Gdiplus::Color colour;
            carried.GetPixel(p.x, p.y, &colour);
            // COLORREF has no alpha, so just the three colour channels are compared.
            return RGB(colour.GetR(), colour.GetG(), colour.GetB());
        };
        auto shownAt = [&](const POINT& p) { return ScreenPixel(origin.x + p.x, origin.y + p.y); };
        // The largest difference allowed in a channel: 100 against 102 passes, 100 against 103
        // does not.
        const int tolerance = 2;
        auto nearEnough = [&](int a, int b) { return a - b <= tolerance && b - a <= tolerance; };
        // Raised above everything, it repaints; the picture shows once it has.
        WaitUntil(
            [&] {
                // One sample that is off ends the pass, and the whole set is tried again until the
                // time is up.
                for (const POINT& p : samples) {
                    const COLORREF want = carriedAt(p), got = shownAt(p);
                    if (!nearEnough(GetRValue(got), GetRValue(want)) ||
                        !nearEnough(GetGValue(got), GetGValue(want)) ||
                        !nearEnough(GetBValue(got), GetBValue(want)))
                        return false;
                }
                return true;
            },
            10000);
        // The result of the wait is not used. Reading the samples again here makes a failure name
        // the point and the two values instead of reporting a bare timeout.
        for (const POINT& p : samples) {
            const COLORREF want = carriedAt(p), got = shownAt(p);
            EXPECT_NEAR(GetRValue(got), GetRValue(want), tolerance) << p.x << "," << p.y;
            EXPECT_NEAR(GetGValue(got), GetGValue(want), tolerance) << p.x << "," << p.y;
            EXPECT_NEAR(GetBValue(got), GetBValue(want), tolerance) << p.x << "," << p.y;
        }
    }
    Gdiplus::GdiplusShutdown(token);

    // Posted, not sent, so the test does not block on the installer's handling of the message.
    PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD code = 1;
    ASSERT_TRUE(WaitForExit(run.process, 20000, &code));
    EXPECT_EQ(code, 0u);
}

// A copy of the signed installer with one byte flipped at `at`.
std::string SignedWithByteFlipped(const std::string& image, size_t at) {
    // Works on a copy, so the same image serves for the next case. Flipping one bit is sure to
    // change the byte, 00 to 01 or FF to FE; at must lie inside the image.
    std::string changed = image;
    changed[at] ^= 0x01;
    return changed;
}
} // namespace

TEST(VersionBlock, FixedPartAndTranslation) {
    const std::string block = VersionBlock(Installer());
    ASSERT_FALSE(block.empty());
    const void* value = nullptr;
    UINT length = 0;
    // The item "\" names the root of the block, whose value is the fixed part.
    ASSERT_TRUE(QueryVersion(block, L"\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    // The signature that marks a VS_FIXEDFILEINFO structure.
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwStrucVersion, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010004u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010004u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    // A mask of 0 declares none of the flag bits valid, which goes with the zero flags below.
    EXPECT_EQ(fixed->dwFileFlagsMask, 0u);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    // VOS_NT_WINDOWS32, with the file type VFT_APP below it: a 32-bit Windows application.
    EXPECT_EQ(fixed->dwFileOS, 0x00040004u);
    EXPECT_EQ(fixed->dwFileType, 1u);
    EXPECT_EQ(fixed->dwFileSubtype, 0u);
    EXPECT_EQ(fixed->dwFileDateMS, 0u);
    EXPECT_EQ(fixed->dwFileDateLS, 0u);

    ASSERT_TRUE(QueryVersion(block, L"\\VarFileInfo\\Translation", &value, &length));
    // One language and code page pair of two WORDs. 0x0409 is US English and 0x04B0 is 1200,
    // Unicode; together they spell 040904b0, the name of the string table queried in the next
    // test.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(static_cast<const WORD*>(value)[0], 0x0409);
    EXPECT_EQ(static_cast<const WORD*>(value)[1], 0x04B0);
}

TEST(VersionBlock, StringTableValuesInOrder) {
    const struct {
        const wchar_t* key;
        std::wstring value;
    } entries[] = {
        {L"CompanyName", L"Veltrane"},
        {L"ProductName", L"Veltrane Installer"},
        {L"ProductVersion", L"1.4.0"},
        {L"FileVersion", L"1.4.0"},
        {L"FileDescription", L"Veltrane Installer"},
        {L"InternalName", L"Veltrane Installer"},
        {L"OriginalFilename", L"Veltrane Installer"},
        {L"LegalCopyright", L"2020 Veltrane"},
        {L"Website", BRIMWATER_MAKER_PAGE},
        {L"Comments", L"Carries DOSBox, SDL, SDL_net, libarchive and zlib under their own "
                      L"licences: see LICENCES.txt in the Quillmar folder it installs."},
    };
    const std::string block = VersionBlock(Installer());
    ASSERT_FALSE(block.empty());
    size_t previous = 0;
    for (const auto& e : entries) {
        const void* value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(QueryVersion(block, std::wstring(L"\\StringFileInfo\\040904b0\\") + e.key,
                                 &value, &length))
            << e.key;
        EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), e.value) << e.key;
        // Keys are stored as NUL-terminated UTF-16, each after the one before.
        const size_t at = block.find(Utf16Bytes(std::wstring(e.key) + L'\0'), previous);
        EXPECT_NE(at, std::string::npos) << e.key << " out of order";
        if (at != std::string::npos) previous = at;
    }
}

TEST(Manifest, TextAsWindowsReadsIt) {
    ResourceFile file(Installer());
    ASSERT_NE(file.module, nullptr);
    // Type 24 is RT_MANIFEST, and id 1 is where Windows looks for the manifest of an executable.
    const std::string xml = ResourceBytes(file.module, MAKEINTRESOURCEW(24), 1);
    // The exact size catches added or lost text, padding included, that the searches below would
    // not notice.
    EXPECT_EQ(xml.size(), 1117u);
    // rfind from position 0 can match only at the very start, so a byte order mark or blank in
    // front of the declaration fails.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", 0), 0u);

    const std::string assembly = StartTag(xml, "assembly");
    EXPECT_TRUE(HasAttribute(assembly, "xmlns", "urn:schemas-microsoft-com:asm.v1"));
    EXPECT_TRUE(HasAttribute(assembly, "manifestVersion", "1.0"));

    // The first assemblyIdentity in the text is the program's own.
    const std::string own = StartTag(xml, "assemblyIdentity");
    EXPECT_TRUE(HasAttribute(own, "version", "1.0.0.0"));
    EXPECT_TRUE(HasAttribute(own, "processorArchitecture", "X86"));
    EXPECT_TRUE(HasAttribute(own, "name", "CompanyName.ProductName.YourApp"));
    EXPECT_TRUE(HasAttribute(own, "type", "win32"));
    EXPECT_NE(xml.find("<description></description>"), std::string::npos);

    const size_t dependent = xml.find("<dependency>");
    ASSERT_NE(dependent, std::string::npos);
    // Searched from <dependency> onwards; from the start of the text this would return the
    // program's own identity again.
    const std::string controls = StartTag(xml, "assemblyIdentity", dependent);
    EXPECT_TRUE(HasAttribute(controls, "type", "win32"));
    EXPECT_TRUE(HasAttribute(controls, "name", "Microsoft.Windows.Common-Controls"));
    EXPECT_TRUE(HasAttribute(controls, "version", "6.0.0.0"));
    EXPECT_TRUE(HasAttribute(controls, "processorArchitecture", "X86"));
    EXPECT_TRUE(HasAttribute(controls, "publicKeyToken", "6595b64144ccf1df"));
    EXPECT_TRUE(HasAttribute(controls, "language", "*"));

    EXPECT_TRUE(
        HasAttribute(StartTag(xml, "trustInfo"), "xmlns", "urn:schemas-microsoft-com:asm.v2"));
    const std::string level = StartTag(xml, "requestedExecutionLevel");
    // With this level Windows starts the installer only with administrator rights, asking the user
    // for them where needed.
    EXPECT_TRUE(HasAttribute(level, "level", "requireAdministrator"));
    EXPECT_TRUE(HasAttribute(level, "uiAccess", "false"));

    EXPECT_TRUE(
        HasAttribute(StartTag(xml, "application"), "xmlns", "urn:schemas-microsoft-com:asm.v3"));
    const std::string dpi = StartTag(xml, "dpiAware");
    EXPECT_TRUE(
        HasAttribute(dpi, "xmlns", "http://schemas.microsoft.com/SMI/2005/WindowsSettings"));
    // dpi holds the whole start tag up to its '>', so adding the content and end tag checks that
    // the value is exactly "true" with no white space around it.
    EXPECT_NE(xml.find(dpi + "true</dpiAware>"), std::string::npos);
}

#pragma pack(push, 2)
// Packed to two bytes to match the resource. With default alignment the DWORD in the entry would
// round its size up from 14 to 16 and shift the later entries.
struct GroupIconHeader {
    WORD reserved, type, count;
};
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    // The id of the RT_ICON resource holding the image; an .ico file has a file offset in this
    // place.
    WORD id;
};
#pragma pack(pop)

TEST(IconGroup, EightBitmapImagesOfThirtyTwoBits) {
    const struct {
        // The bytes are a 40-byte header, four bytes a pixel and a one-bit mask with rows padded
        // to four bytes. For 16 pixels: 40 + 16 * 16 * 4 + 16 * 4 = 1128. For 256: 40 + 262144 +
        // 256 * 32 = 270376.
        int size;
        DWORD bytes;
    } expected[] = {{256, 270376}, {64, 16936}, {48, 9640}, {40, 6760},
                    {32, 4264},    {24, 2440},  {22, 2064}, {16, 1128}};
    ResourceFile file(Installer());
    ASSERT_NE(file.module, nullptr);
    const std::string group = ResourceBytes(file.module, RT_GROUP_ICON, 1);
    // 6 + 8 * 14 = 118 bytes. It has to hold before the casts below, which read the header and
    // eight entries straight out of the string.
    ASSERT_EQ(group.size(), sizeof(GroupIconHeader) + 8 * sizeof(GroupIconEntry));
    const auto* header = reinterpret_cast<const GroupIconHeader*>(group.data());
    EXPECT_EQ(header->reserved, 0);
    EXPECT_EQ(header->type, 1);
    ASSERT_EQ(header->count, 8);
    const auto* entries = reinterpret_cast<const GroupIconEntry*>(header + 1);
    for (int i = 0; i < 8; ++i) {
        const GroupIconEntry& e = entries[i];
        const int size = expected[i].size;
        SCOPED_TRACE(::testing::Message() << "entry " << i + 1 << ", " << size << " pixels");
        // The field is a single byte, in which 0 stands for 256: 256 & 0xFF is 0, while the
        // smaller sizes stay as they are.
        EXPECT_EQ(e.width, size & 0xFF);
        EXPECT_EQ(e.height, size & 0xFF);
        EXPECT_EQ(e.colours, 0);
        EXPECT_EQ(e.planes, 1);
        EXPECT_EQ(e.bitCount, 32);
        EXPECT_EQ(e.bytes, expected[i].bytes);
        EXPECT_EQ(e.id, i + 1);

        // Not const, because CreateIconFromResourceEx takes a pointer to writable bytes.
        std::string image = ResourceBytes(file.module, RT_ICON, e.id);
        ASSERT_EQ(image.size(), expected[i].bytes);
        const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(image.data());
        EXPECT_EQ(info->biSize, 40u) << "a bitmap, not PNG";
        EXPECT_EQ(info->biWidth, size);
        // An icon's bitmap counts the colour rows and the mask rows together, so the 16-pixel
        // image says 32.
        EXPECT_EQ(info->biHeight, 2 * size);
        EXPECT_EQ(info->biBitCount, 32);
        EXPECT_EQ(info->biCompression, DWORD(BI_RGB));
        // 0x00030000 is the icon format version the function expects, and TRUE asks for an icon
        // and not a cursor.
        HICON icon = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(&image[0]), image.size(),
                                              TRUE, 0x00030000, size, size, 0);
        EXPECT_NE(icon, nullptr) << "Windows makes an icon of it";
        if (icon) DestroyIcon(icon);
    }
    // What the window class asks for: icon 1 of the installer's module.
    HANDLE classIcon =
        LoadImageW(file.module, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE);
    EXPECT_NE(classIcon, nullptr);
    // Loaded without LR_SHARED, so the test owns the icon and has to destroy it.
    if (classIcon) DestroyIcon(static_cast<HICON>(classIcon));
}

TEST(InstallerStart, ADamagedCopyShowsTheMessageOpensNoWindowAndEndsWithZero) {
    TempFolder folder(L"damaged");
    std::string bytes = ReadBytes(Installer());
    // Shows that the file was really read, so that the middle byte exists and lies deep inside the
    // installer.
    ASSERT_GT(bytes.size(), 100000u);
    // One bit in the middle of the file, as a damaged download would have it.
    bytes[bytes.size() / 2] ^= 0x01;
    const std::wstring copy = folder.path + L"BrimwaterInstaller.exe";
    ASSERT_TRUE(WriteBytes(copy, bytes));
    ExpectOnlyTheDamagedMessage(copy);
}

TEST(InstallerStart, DllsPlantedBesideItOrInTheCurrentFolderAreNotLoaded) {
    // The DLLs the installer and GDI+ load by name, Wine's windowscodecs and
    // the propsys it loads among them, each as a probe that marks its load.
    const wchar_t* const names[] = {L"propsys.dll", L"windowscodecs.dll", L"gdiplus.dll",
                                    L"bcrypt.dll",  L"winmm.dll",         L"uxtheme.dll",
                                    L"comctl32.dll"};
    // The probe DLL lies beside the test program. Cutting after the last backslash turns
    // C:\t\x.exe into C:\t\, to which its name is added.
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring probe = std::wstring(self).substr(0, std::wstring(self).rfind(L'\\') + 1) +
                               L"brimwater_planting_probe.dll";
    // One folder holds the installer and the other becomes its current folder, two places where
    // Windows may look for a DLL loaded by name.
    TempFolder beside(L"planted"), current(L"planted-cwd");
    const std::wstring copy = beside.path + L"BrimwaterInstaller.exe";
    ASSERT_TRUE(CopyFileW(Installer().c_str(), copy.c_str(), FALSE));
    // Seven names in two folders, 14 copies of the probe. A copy that fails stops the test, since
    // a probe that is not there could not be loaded and would prove nothing.
    for (const wchar_t* name : names)
        for (const std::wstring& folder : {beside.path, current.path})
            ASSERT_TRUE(CopyFileW(probe.c_str(), (folder + name).c_str(), FALSE)) << Utf8(name);

    SetPrefixDpi(96);
    StartedProgram run;
    ASSERT_TRUE(StartProgram(copy, L"", run.process, current.path));
    const HWND window = WaitForShownWindowTitledAsInstaller(run.process.id);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ClassOf(window), L"BrimwaterWindow") << "not the damaged-file message";
    // Once the picture is on screen, GDI+ has loaded its decoders.
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::vector<ChildInfo> children = ListChildren(window);
            const ChildInfo* picture = FindChild(children, kPictureControl);
            return picture && picture->visible;
        },
        10000));
    PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD code = 1;
    EXPECT_TRUE(WaitForExit(run.process, 10000, &code));
    // Checked after the program has been asked to close and waited for, so loads made late or
    // while closing count too. A probe's mark is a file with its own name plus ".loaded"; no such
    // file means it was not loaded.
    for (const wchar_t* name : names)
        for (const std::wstring& folder : {beside.path, current.path})
            EXPECT_EQ(GetFileAttributesW((folder + name + L".loaded").c_str()),
                      INVALID_FILE_ATTRIBUTES)
                << Utf8(folder + name) << " was loaded";
}

TEST(InstallerStart, TheBuiltFileStartsAndShowsItsPicture) {
    ExpectTheWindowWithItsPicture(Installer());
}

TEST(SignedInstallerStart, TheSignedCopyAndThatCopyUnsignedAgainStart) {
    // Signing and removing the signature both rewrite the finished file, and the installer's
    // self-check has to accept either result.
    for (const char* variable : {"BRIMWATER_SIGNED_INSTALLER", "BRIMWATER_SIGNATURE_REMOVED"}) {
        SCOPED_TRACE(variable);
        ExpectTheWindowWithItsPicture(ArtefactPath(variable));
    }
}

TEST(SignedInstallerStart, ASignedCopyWithOneByteFlippedShowsOnlyTheMessage) {
    const std::string image = ReadBytes(ArtefactPath("BRIMWATER_SIGNED_INSTALLER"));
    const std::string picture = ReadBytes(CarriedBackground());
    // An empty string is found at position 0 of anything, so a picture that could not be read must
    // be ruled out before the search.
    ASSERT_FALSE(picture.empty());
    // The installer carries the PNG byte for byte, so a plain search finds it.
    const size_t pictureAt = image.find(picture);
    ASSERT_NE(pictureAt, std::string::npos);
    size_t codeAt = 0, codeSize = 0;
    ASSERT_TRUE(SectionRange(image, ".text", codeAt, codeSize));
    // For the certificate table the directory entry holds a file offset, not a memory address, so
    // it indexes image directly. 0 would mean that the file is unsigned.
    const size_t tableAt = Read32At(image, SecurityEntryAt(image));
    ASSERT_GT(tableAt, 0u);
    // The table begins with the length of its first certificate. When that reaches exactly to the
    // end of the file, there is one certificate and nothing behind it.
    ASSERT_EQ(Read32At(image, tableAt), image.size() - tableAt) << "one certificate";

    // The offsets fall in the middle of the picture, in the middle of the code and on the lowest
    // byte of the certificate's length, so the damage is tried in data, in code and in the
    // signature's own bookkeeping.
    const struct {
        const char* what;
        size_t at;
    } cases[] = {
        {"in the background picture's block", pictureAt + picture.size() / 2},
        {"in the code section", codeAt + codeSize / 2},
        {"in the certificate table's length", tableAt},
    };
    TempFolder folder(L"signed-damaged");
    const std::wstring copy = folder.path + L"BrimwaterInstaller.exe";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same path is written again for each case. That works because
        // ExpectOnlyTheDamagedMessage waits for the program to end; Windows does not let a running
        // executable be overwritten.
        ASSERT_TRUE(WriteBytes(copy, SignedWithByteFlipped(image, c.at)));
        ExpectOnlyTheDamagedMessage(copy);
    }
}
