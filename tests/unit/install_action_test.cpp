// The install action with the blocks the installer really carries.
#include "install_fixture.h"
#include "install_hostile_tree.h"

#include "blocks.h"
#include "data_layout.h"
#include "file_handles.h"
#include "pngscan.h"
#include "system_functions.h"
#include "write_rules.h"

#include <iostream>
#include <sddl.h>

namespace {
// The files the carried archive holds, by path below DataFolder: the kit
// folder as the build laid it out and packed it.
std::map<std::wstring, std::string> KitFiles() {
    return FilesBelow(ArtefactPath("BRIMWATER_KIT_FOLDER") + L"\\Quillmar\\");
}

// Built from pointer and length, so zero bytes inside the data are kept and do not cut the copy
// short.
std::string Block(const uint8_t* start, uint32_t length) {
    return std::string(reinterpret_cast<const char*>(start), length);
}

std::string LauncherBytes() { return ReadBytes(ArtefactPath("BRIMWATER_LAUNCHER")); }

// Opens path as another program would, until the scene ends.
bool HoldOpen(InstallScene& s, const std::wstring& path, DWORD access, DWORD share) {
    // The share mode says what others may still do while this handle is open. With GENERIC_READ
    // and share 0, for instance, any other attempt to open the file for reading or writing fails
    // with a sharing violation.
    HANDLE file = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // The scene takes over the handle. It is captured by value because the local variable is gone
    // by the time the undo step runs.
    s.undo.push_back([file] { CloseHandle(file); });
    return true;
}

// A different but perfectly readable zip archive.
std::string ForeignArchive() {
    return ReadBytes(ArtefactPath("BRIMWATER_TEST_ZIPS") + L"\\kit.zip");
}

std::map<std::wstring, std::string> Without(std::map<std::wstring, std::string> files,
                                            const std::wstring& prefix) {
    // Drops each key that begins with the prefix: "WINDOWS\" takes out everything below that
    // folder, and a full file name takes out that file. erase returns the next element, so the
    // iterator stays valid after a removal. The map came by value, so the caller's kit is
    // untouched.
    for (auto it = files.begin(); it != files.end();)
        it = it->first.compare(0, prefix.size(), prefix) == 0 ? files.erase(it) : std::next(it);
    return files;
}
// An old settings file at its entry's destination, with these attributes.
bool PlaceOldIni(InstallScene& s, DWORD attributes) {
    const std::wstring ini = s.dataFolder + L"WINDOWS\\PLOVERIX.INI";
    // The order matters: each folder needs its parent, and the attributes come last because a file
    // that is already read-only could refuse the write. The first step that fails ends the chain
    // with false.
    return CreateDirectoryW(s.dataFolder.c_str(), nullptr) &&
           CreateDirectoryW((s.dataFolder + L"WINDOWS").c_str(), nullptr) &&
           WriteBytes(ini, "Sounds=0\r\n") && SetFileAttributesW(ini.c_str(), attributes);
}

// Takes the temporary folder away, so that the archive goes to the scene's
// current folder instead.
bool UseCurrentFolderForTheArchive(InstallScene& s) {
    // Points at a folder that is never made, so writing the archive to the temporary folder cannot
    // work.
    s.tempOverride.Set(s.temp.path + L"missing\\");
    wchar_t old[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, old);
    const std::wstring previous = old;
    // Registered before the current folder changes. The lambda holds its own string, as the local
    // buffer ends with this function, and the old folder has to be back before the scene's own can
    // be removed.
    s.undo.push_back([previous] { SetCurrentDirectoryW(previous.c_str()); });
    return SetCurrentDirectoryW(s.cwd.path.c_str()) != 0;
}

// Mounts a 64 KB tmpfs on a folder inside the scene's system folder and makes
// it the system folder: the saver file cannot be written there in full. On
// C:, where final paths name files as the installer does; on a drive letter
// mapped while the tests run, the saver was refused before any write.
bool PutSystemFolderOnAFullDisk(InstallScene& s) {
    const std::wstring folder = s.system.path + L"full";
    if (!CreateDirectoryW(folder.c_str(), nullptr)) return false;
    const std::wstring mountPoint = ShellWord(UnixPath(folder));
    // Registered before the mount is tried, so a script that mounts and still reports failure is
    // undone too.
    s.undo.push_back([=] { RunUnixScript(L"umount " + mountPoint); });
    if (!RunUnixScript(L"mount -t tmpfs -o size=64k tmpfs " + mountPoint)) return false;
    // The saver's path has to be asked for again after the system folder changes, or the checks
    // would look at the old place.
    SystemFolder = folder + L"\\";
    s.saver = SaverPath();
    return true;
}

// An install that could not empty the data folder: no kit file and no
// folder of the kit's was written, and neither was the saver file.
template <typename Kit> void ExpectNothingWritten(InstallScene& s, const Kit& kit) {
    for (const auto& file : kit)
        EXPECT_TRUE(NothingAt(s.dataFolder + file.first) ||
                    ReadBytes(s.dataFolder + file.first) != file.second)
            << Utf8(file.first) << " was written";
    for (const wchar_t* folder : {L"MORVEN", L"WINDOWS\\SYSTEM"})
        EXPECT_TRUE(NothingAt(s.dataFolder + folder)) << Utf8(folder) << " was made";
    EXPECT_EQ(FileSizeAt(s.saver), -1) << "the saver file was written";
}
} // namespace

TEST(PayloadBlocks, HoldTheBuildOutputsBackToBack) {
    const std::string saver = LauncherBytes();
    // Reading a missing file could give an empty string, and two empty blocks would compare equal.
    // The size check makes sure there is something to compare.
    ASSERT_GT(saver.size(), 1024u);
    // Compared inside EXPECT_TRUE so that a mismatch prints the short label and not two whole
    // binaries.
    EXPECT_TRUE(Block(SaverImageStart(), SaverImageLength()) == saver) << "SaverImage";
    const std::string archive = ReadBytes(ArtefactPath("BRIMWATER_DATA_ARCHIVE"));
    ASSERT_GT(archive.size(), 22u);
    EXPECT_TRUE(Block(DataArchiveStart(), DataArchiveLength()) == archive) << "DataArchive";
    // The PNG length scan finds the picture's end exactly at the end of the
    // carried data.
    const std::string png = ReadBytes(ArtefactPath("BRIMWATER_BACKGROUND_PNG"));
    EXPECT_EQ(BackgroundPngBound(), png.size());
    // The limit is far beyond the picture, so the scan must stop at the end it finds in the PNG
    // itself. The line above checks the bound that goes with the carried block.
    EXPECT_EQ(PngLengthScan(BackgroundPngStart(), 2147483647u), png.size());
    EXPECT_TRUE(Block(BackgroundPngStart(), uint32_t(png.size())) == png) << "BackgroundPng";
}

TEST(InstallAction, PutsTheSaverAndTheWholeDataFolderInPlace) {
    InstallScene scene;
    const auto kit = KitFiles();
    // Makes sure the empty file checked further down is really part of the kit, so that check
    // cannot fail for want of a source.
    ASSERT_TRUE(kit.count(L"WINDOWS\\NCDINFO.INI"));
    RunInstallAndExpect(Ending::Installed);

    EXPECT_TRUE(ReadBytes(scene.saver) == LauncherBytes()) << "saver file differs";
    // Compares the whole listing, so an extra file fails as well as a missing one. The bytes are
    // checked by the next line.
    EXPECT_EQ(TreeContents(scene.dataFolder), TreeOf(kit)) << "WINDOWS\\TEMP holds nothing";
    ExpectFilesArrived(scene.dataFolder, kit);
    // The size tells an empty file from a missing one: 0 means it was created with nothing in it,
    // -1 that it is not there.
    EXPECT_EQ(FileSizeAt(scene.dataFolder + L"WINDOWS\\NCDINFO.INI"), 0);
    EXPECT_EQ(FileSizeAt(scene.TempArchive()), -1) << "the temporary archive stayed";
    // Wider than the check before it: an archive left under another name would show up here.
    EXPECT_TRUE(TreeContents(scene.temp.path).empty());
}

TEST(InstallAction, FixturesThatGetInTheWay) {
    const auto kit = KitFiles();
    const std::string launcher = LauncherBytes();
    const std::string carried = Block(DataArchiveStart(), DataArchiveLength());
    struct Case {
        const char* what;
        std::function<bool(InstallScene&)> arrange;
        Ending ending;
        std::function<void(InstallScene&)> check;
        bool needsReadOnlyRule = false; // the fixture relies on read-only refusing writers
        bool needsMount = false;        // the fixture mounts a file system (root only)
    };
    const Case cases[] = {
        {"read-only saver file already in place",
         [](InstallScene& s) {
             return WriteBytes(s.saver, "old saver") &&
                    SetFileAttributesW(s.saver.c_str(), FILE_ATTRIBUTE_READONLY);
         },
         Ending::Failed,
         [&](InstallScene& s) {
             EXPECT_EQ(ReadBytes(s.saver), "old saver");
             ExpectFilesArrived(s.dataFolder, kit);
             SetFileAttributesW(s.saver.c_str(), FILE_ATTRIBUTE_NORMAL);
         },
         true},
        {"saver file in use, as by a running saver",
         [](InstallScene& s) {
             return WriteBytes(s.saver, "old saver") &&
                    HoldOpen(s, s.saver, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
         },
         Ending::Failed,
         [&](InstallScene& s) {
             EXPECT_EQ(ReadBytes(s.saver), "old saver");
             ExpectFilesArrived(s.dataFolder, kit);
         }},
        {"hidden saver file already in place is replaced",
         [](InstallScene& s) {
             return WriteBytes(s.saver, "old saver") &&
                    SetFileAttributesW(s.saver.c_str(), FILE_ATTRIBUTE_HIDDEN);
         },
         Ending::Installed, [&](InstallScene& s) { EXPECT_TRUE(ReadBytes(s.saver) == launcher); }},
        {"hard link at the saver's path to a file outside",
         [](InstallScene& s) {
             const std::wstring outside = s.target.path + L"outside.scr";
             return WriteBytes(outside, "not the installer's") &&
                    CreateHardLinkW(s.saver.c_str(), outside.c_str(), nullptr);
         },
         Ending::Failed,
         [&](InstallScene& s) {
             EXPECT_TRUE(ReadBytes(s.target.path + L"outside.scr") == "not the installer's");
             ExpectFilesArrived(s.dataFolder, kit);
         }},
        {"no system folder to write to",
         [](InstallScene& s) {
             SystemFolder = s.system.path + L"missing\\";
             s.saver = SaverPath();
             return true;
         },
         Ending::Failed,
         [&](InstallScene& s) {
             EXPECT_EQ(FileSizeAt(s.saver), -1);
             ExpectFilesArrived(s.dataFolder, kit);
         }},
        {"earlier installation with files of the user's",
         [](InstallScene& s) {
             return CreateDirectoryW(s.dataFolder.c_str(), nullptr) &&
                    CreateDirectoryW((s.dataFolder + L"capture").c_str(), nullptr) &&
                    WriteBytes(s.dataFolder + L"capture\\shot.png", "mine") &&
                    WriteBytes(s.dataFolder + L"dosbox.conf", "changed by the user");
         },
         Ending::Installed,
         [&](InstallScene& s) {
             EXPECT_EQ(TreeContents(s.dataFolder), TreeOf(kit)) << "capture\\ stayed";
             ExpectFilesArrived(s.dataFolder, kit);
         }},
        {"read-only file at an entry's destination goes first",
         [](InstallScene& s) { return PlaceOldIni(s, FILE_ATTRIBUTE_READONLY); }, Ending::Installed,
         [&](InstallScene& s) { ExpectFilesArrived(s.dataFolder, kit); }},
        {"file in use at an entry's destination",
         [](InstallScene& s) {
             return PlaceOldIni(s, FILE_ATTRIBUTE_NORMAL) &&
                    HoldOpen(s, s.dataFolder + L"WINDOWS\\PLOVERIX.INI", GENERIC_READ, 0);
         },
         Ending::Failed,
         [&](InstallScene& s) {
             ExpectNothingWritten(s, kit);
             s.undo.back()();
             s.undo.pop_back();
             EXPECT_EQ(ReadBytes(s.dataFolder + L"WINDOWS\\PLOVERIX.INI"), "Sounds=0\r\n");
         }},
        {"hard link at an entry's destination to a file outside the data folder",
         [](InstallScene& s) {
             const std::wstring outside = s.target.path + L"outside.ini";
             return CreateDirectoryW(s.dataFolder.c_str(), nullptr) &&
                    CreateDirectoryW((s.dataFolder + L"WINDOWS").c_str(), nullptr) &&
                    WriteBytes(outside, "not the installer's") &&
                    CreateHardLinkW((s.dataFolder + L"WINDOWS\\PLOVERIX.INI").c_str(),
                                    outside.c_str(), nullptr);
         },
         Ending::Installed,
         [&](InstallScene& s) {
             EXPECT_EQ(ReadBytes(s.target.path + L"outside.ini"), "not the installer's");
             ExpectFilesArrived(s.dataFolder, kit);
         }},
        {"hidden file at an entry's destination goes first",
         [](InstallScene& s) { return PlaceOldIni(s, FILE_ATTRIBUTE_HIDDEN); }, Ending::Installed,
         [&](InstallScene& s) { ExpectFilesArrived(s.dataFolder, kit); }},
        {"link planted at the data folder",
         [](InstallScene& s) {
             return WriteBytes(s.target.path + L"keep.txt", "target") &&
                    MakeFolderLink(s.dataFolder, s.target.path);
         },
         Ending::Failed,
         [&](InstallScene& s) {
             EXPECT_EQ(TreeContents(s.target.path), std::set<std::wstring>{L"keep.txt"});
             EXPECT_EQ(ReadBytes(s.target.path + L"keep.txt"), "target");
         }},
        {"link planted at the data folder's WINDOWS",
         [](InstallScene& s) {
             return WriteBytes(s.target.path + L"keep.txt", "target") &&
                    CreateDirectoryW(s.dataFolder.c_str(), nullptr) &&
                    MakeFolderLink(s.dataFolder + L"WINDOWS", s.target.path);
         },
         Ending::Failed,
         [&](InstallScene& s) {
             EXPECT_EQ(TreeContents(s.target.path), std::set<std::wstring>{L"keep.txt"});
             EXPECT_EQ(ReadBytes(s.target.path + L"keep.txt"), "target");
             ExpectNothingWritten(s, kit);
         }},
        {"missing temporary folder: the current folder serves",
         [](InstallScene& s) { return UseCurrentFolderForTheArchive(s); }, Ending::Installed,
         [&](InstallScene& s) {
             EXPECT_TRUE(TreeContents(s.cwd.path).empty()) << "the archive stayed";
             ExpectFilesArrived(s.dataFolder, kit);
         }},
        {"missing temporary folder and a file of the user's where the archive would go",
         [](InstallScene& s) {
             return UseCurrentFolderForTheArchive(s) &&
                    WriteBytes(s.cwd.path + L"Quillmar.zip", "the user's own");
         },
         Ending::Installed,
         [&](InstallScene& s) {
             EXPECT_EQ(ReadBytes(s.cwd.path + L"Quillmar.zip"), "the user's own");
             EXPECT_EQ(TreeContents(s.cwd.path), std::set<std::wstring>{L"Quillmar.zip"})
                 << "the archive under a fresh name stayed";
             ExpectFilesArrived(s.dataFolder, kit);
         }},
        {"file link at an entry's destination to a file outside",
         [](InstallScene& s) {
             return CreateDirectoryW(s.dataFolder.c_str(), nullptr) &&
                    WriteBytes(s.target.path + L"outside.conf", "not the installer's") &&
                    MakeUnixLink(s.dataFolder + L"dosbox.conf", s.target.path + L"outside.conf");
         },
         Ending::Failed,
         [&](InstallScene& s) {
             EXPECT_EQ(ReadBytes(s.target.path + L"outside.conf"), "not the installer's");
             EXPECT_EQ(TreeContents(s.target.path), std::set<std::wstring>{L"outside.conf"});
             ExpectNothingWritten(s, kit);
         }},
        {"dangling file link at an entry's destination",
         [](InstallScene& s) {
             return CreateDirectoryW(s.dataFolder.c_str(), nullptr) &&
                    MakeUnixLink(s.dataFolder + L"READ ME.txt", s.target.path + L"created.txt");
         },
         Ending::Failed,
         [&](InstallScene& s) {
             // Wine lists no dangling link, so the emptying cannot see it:
             // the entry's create refuses it, and the install fails.
             EXPECT_TRUE(TreeContents(s.target.path).empty()) << "a file was made outside";
             ExpectFilesArrived(s.dataFolder, Without(kit, L"READ ME.txt"));
             EXPECT_EQ(FileSizeAt(s.saver), -1) << "the saver file was written";
         }},
        {"file link at the saver's path",
         [](InstallScene& s) {
             // Wine's own deletion would take the target and keep the link.
             const std::wstring link = s.saver;
             s.undo.push_back([link] { RemoveFromUnixSide(link); });
             return WriteBytes(s.target.path + L"outside.scr", "not the installer's") &&
                    MakeUnixLink(s.saver, s.target.path + L"outside.scr");
         },
         Ending::Failed,
         [&](InstallScene& s) {
             EXPECT_TRUE(ReadBytes(s.target.path + L"outside.scr") == "not the installer's");
             ExpectFilesArrived(s.dataFolder, kit);
         }},
        {"file link at the saver's path to a leading part of that path",
         [](InstallScene& s) {
             const std::wstring link = s.saver, leading = s.saver.substr(0, s.saver.size() - 1);
             s.undo.push_back([link, leading] {
                 RemoveFromUnixSide(link);
                 DeleteFileW(leading.c_str());
             });
             return WriteBytes(leading, "not the installer's") && MakeUnixLink(link, leading);
         },
         Ending::Failed,
         [&](InstallScene& s) {
             EXPECT_EQ(ReadBytes(s.saver.substr(0, s.saver.size() - 1)), "not the installer's");
             ExpectFilesArrived(s.dataFolder, kit);
         }},
        {"system folder on a disk too full for the saver",
         [](InstallScene& s) { return PutSystemFolderOnAFullDisk(s); }, Ending::Failed,
         [&](InstallScene& s) {
             EXPECT_EQ(FileSizeAt(s.saver), -1) << "a cut-off saver file stayed";
             ExpectFilesArrived(s.dataFolder, kit);
         },
         false, true},
        {"no drive root at start-up: nothing written anywhere, not even relative paths",
         [](InstallScene& s) {
             SystemFolder.clear(); // as start-up leaves it after a failed profile lookup
             s.saver = SaverPath();
             return UseCurrentFolderForTheArchive(s);
         },
         Ending::Failed,
         [&](InstallScene& s) {
             EXPECT_TRUE(NothingAt(s.dataFolder));
             EXPECT_TRUE(TreeContents(s.cwd.path).empty());
             EXPECT_TRUE(TreeContents(s.temp.path).empty());
             EXPECT_TRUE(TreeContents(s.system.path).empty());
         }},
        {"files in the data folder that the kit does not carry, where the emulator would "
         "load them",
         [](InstallScene& s) {
             const std::wstring d = s.dataFolder;
             return CreateDirectoryW(d.c_str(), nullptr) &&
                    CreateDirectoryW((d + L"WINDOWS").c_str(), nullptr) &&
                    CreateDirectoryW((d + L"winmm").c_str(), nullptr) &&
                    WriteBytes(d + L"winmm\\opengl32.dll", "a folder's own") &&
                    WriteBytes(d + L"winmm.dll", "planted") &&
                    WriteBytes(d + L"opengl32.dll", "planted") &&
                    SetFileAttributesW((d + L"opengl32.dll").c_str(),
                                       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN) &&
                    WriteBytes(d + L"DOSBOX.EXE", "old emulator, another case") &&
                    WriteBytes(d + L"WINDOWS\\USER.INI", "the user's");
         },
         Ending::Installed,
         [&](InstallScene& s) {
             EXPECT_EQ(TreeContents(s.dataFolder), TreeOf(kit));
             ExpectFilesArrived(s.dataFolder, kit);
         }},
        {"file link in the data folder, not carried, to a file outside",
         [](InstallScene& s) {
             // Wine shows it as a plain file and would delete its target: it
             // stays, and the install says it failed. Windows removes the link.
             const std::wstring link = s.dataFolder + L"winmm.dll";
             s.undo.push_back([link] { RemoveFromUnixSide(link); });
             return CreateDirectoryW(s.dataFolder.c_str(), nullptr) &&
                    WriteBytes(s.target.path + L"outside.dll", "not the installer's") &&
                    MakeUnixLink(link, s.target.path + L"outside.dll");
         },
         Ending::Failed,
         [&](InstallScene& s) {
             EXPECT_EQ(ReadBytes(s.target.path + L"outside.dll"), "not the installer's");
             ExpectNothingWritten(s, kit);
         }},
    };
    const bool readOnlyRule = ReadOnlyFilesRefuseWriters();
    const bool mayMount = RunUnixScript(L"test \"$(id -u)\" = 0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsReadOnlyRule && !readOnlyRule) {
            std::cout << "skipped \"" << c.what << "\": read-only files take writers here\n";
            continue;
        }
        if (c.needsMount && !mayMount) {
            std::cout << "skipped \"" << c.what << "\": mounting needs root\n";
            continue;
        }
        InstallScene scene;
        ASSERT_TRUE(c.arrange(scene));
        RunInstallAndExpect(c.ending);
        c.check(scene);
    }
}

namespace {
// What the data folder and everything in it are given, as SDDL: nothing
// inherited from the drive's root, owner Administrators; full control for
// SYSTEM and Administrators, read and execute (0x1200a9) for Users. A
// folder's entries are inherited by what is made in it, a file's are its
// own; the file the layout names for users may also have its data written
// (FILE_WRITE_DATA, 0x2), and nothing else: no deleting, renaming,
// attributes, descriptor or owner.
const wchar_t kFolderSddl[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
const wchar_t kFileSddl[] = L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)";
const wchar_t kUsersWriteDataSddl[] = L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200ab;;;BU)";

// The calls the install makes through ntdll, in order: folders and files
// made (with the descriptor passed, "(none)" for none), and security set
// through a handle. Opens of what stands already are not made objects.
std::vector<std::wstring> g_calls;
decltype(&NtCreateFile) g_create;
decltype(&NtSetSecurityObject) g_setSecurity;
// The folder whose security cannot be set (a final path), or empty.
std::wstring g_refuseSecurityOf;

std::wstring Sddl(PSECURITY_DESCRIPTOR security) {
    wchar_t* text = nullptr;
    if (!security || !ConvertSecurityDescriptorToStringSecurityDescriptorW(
                         security, SDDL_REVISION_1,
                         OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr))
        return L"(none)";
    const std::wstring sddl = text;
    LocalFree(text);
    return sddl;
}

NTSTATUS NTAPI RecordCreate(PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES object,
                            PIO_STATUS_BLOCK io, PLARGE_INTEGER size, ULONG attributes, ULONG share,
                            ULONG disposition, ULONG options, PVOID ea, ULONG eaLength) {
    std::wstring path(object->ObjectName->Buffer, object->ObjectName->Length / sizeof(wchar_t));
    if (object->RootDirectory) {
        const std::wstring root = FinalPathOf(object->RootDirectory);
        path = root + (root.back() == L'\\' ? L"" : L"\\") + path;
    }
    // The temporary archive is made elsewhere.
    if (disposition != FILE_OPEN && path.compare(0, 11, L"C:\\Quillmar") == 0)
        g_calls.push_back(std::wstring(options & FILE_DIRECTORY_FILE ? L"make " : L"file ") + path +
                          L" " + Sddl(object->SecurityDescriptor));
    return g_create(handle, access, object, io, size, attributes, share, disposition, options, ea,
                    eaLength);
}

NTSTATUS NTAPI RecordSetSecurity(HANDLE handle, SECURITY_INFORMATION parts,
                                 PSECURITY_DESCRIPTOR security) {
    const bool ownerAndList = parts == (OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
    const std::wstring path = FinalPathOf(handle);
    g_calls.push_back(L"set " + path + L" " + (ownerAndList ? Sddl(security) : L"(other parts)"));
    if (path == g_refuseSecurityOf) return NTSTATUS(0xC0000022L); // STATUS_ACCESS_DENIED
    return g_setSecurity(handle, parts, security);
}

// Points the platform's ntdll calls at the recorders until destroyed.
struct NtdllRecorder {
    NtdllFunctions& nt = const_cast<NtdllFunctions&>(Ntdll());
    NtdllRecorder() {
        g_calls.clear();
        g_create = nt.NtCreateFile;
        g_setSecurity = nt.NtSetSecurityObject;
        nt.NtCreateFile = RecordCreate;
        nt.NtSetSecurityObject = RecordSetSecurity;
    }
    ~NtdllRecorder() {
        nt.NtCreateFile = g_create;
        nt.NtSetSecurityObject = g_setSecurity;
        g_refuseSecurityOf.clear();
    }
};

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, wcslen(prefix), prefix) == 0;
}
} // namespace

// Wine stores no descriptors, so what Windows is given is checked, against
// the layout's table: each folder made with its descriptor and given it
// through its hold again (which is what secures a folder that was there
// already), all before the first file is made; each file made with a
// descriptor of its own, the settings file with its grant, and no folder
// made or changed once files are written.
TEST(InstallAction, EveryFolderAndFileIsMadeWithItsSecurity) {
    std::vector<std::wstring> folders;
    for (const DataFolderPlace& place : kDataFolders) {
        const std::wstring path = NoTrailingBackslash(L"C:\\" + std::wstring(place.path));
        folders.push_back(L"make " + path + L" " + kFolderSddl);
        folders.push_back(L"set " + path + L" " + kFolderSddl);
    }
    std::set<std::wstring> files;
    for (const auto& file : KitFiles()) {
        const bool granted = file.first == L"WINDOWS\\PLOVERIX.INI";
        files.insert(L"file C:\\Quillmar\\" + file.first + L" " +
                     (granted ? kUsersWriteDataSddl : kFileSddl));
    }
    ASSERT_EQ(std::wstring(kDataFolders[1].path) + kDataFolders[1].usersMayWrite,
              L"Quillmar\\WINDOWS\\PLOVERIX.INI");
    InstallScene scene;
    ASSERT_EQ(scene.dataFolder, L"C:\\Quillmar\\");
    for (const char* run : {"fresh", "over the folder the first run made"}) {
        SCOPED_TRACE(run);
        {
            NtdllRecorder recorder;
            RunInstallAndExpect(Ending::Installed);
        }
        const auto firstFile = std::find_if(g_calls.begin(), g_calls.end(), [](const auto& call) {
            return StartsWith(call, L"file ");
        });
        EXPECT_EQ(std::vector<std::wstring>(g_calls.begin(), firstFile), folders);
        const std::set<std::wstring> made(firstFile, g_calls.end());
        EXPECT_EQ(made, files) << "a folder was made or changed once files were written, or a "
                                  "file was made with other security";
        EXPECT_EQ(size_t(g_calls.end() - firstFile), files.size()) << "a file was made twice";
    }
}

// A descriptor that cannot be set through a folder's hold fails the install,
// and nothing is written into that folder, below it, or at the saver's path.
TEST(InstallAction, AFolderWhoseSecurityCannotBeSetGetsNothing) {
    const auto kit = KitFiles();
    for (const wchar_t* folder : {L"C:\\Quillmar", L"C:\\Quillmar\\WINDOWS"}) {
        SCOPED_TRACE(Utf8(folder));
        InstallScene scene;
        {
            NtdllRecorder recorder;
            g_refuseSecurityOf = folder;
            RunInstallAndExpect(Ending::Failed);
            EXPECT_NE(std::find(g_calls.begin(), g_calls.end(),
                                L"set " + std::wstring(folder) + L" " + kFolderSddl),
                      g_calls.end())
                << "the refused set was never tried";
        }
        EXPECT_TRUE(TreeContents(std::wstring(folder) + L"\\").empty());
        EXPECT_EQ(FileSizeAt(scene.saver), -1) << "the saver file was written";
        if (std::wstring(folder) == L"C:\\Quillmar") continue;
        ExpectFilesArrived(scene.dataFolder, Without(kit, L"WINDOWS\\"));
    }
}

namespace {
std::function<void()> g_afterHold;

// Everything in the folders a run may touch, with their bytes.
std::map<std::wstring, std::string> Watched(const InstallScene& s) {
    std::map<std::wstring, std::string> all;
    for (const std::wstring* folder : {&s.temp.path, &s.cwd.path, &s.target.path})
        for (const std::wstring& path : TreeContents(*folder))
            all[*folder + path] = path.back() == L'\\' ? "" : ReadBytes(*folder + path);
    return all;
}

bool SetCurrentFolder(InstallScene& s, const std::wstring& folder) {
    wchar_t old[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, old);
    const std::wstring previous = old;
    s.undo.push_back([previous] { SetCurrentDirectoryW(previous.c_str()); });
    return SetCurrentDirectoryW(folder.c_str()) != 0;
}

// Makes `link` a folder link to `target`, removed again when the scene ends.
bool LinkFolder(InstallScene& s, const std::wstring& link, const std::wstring& target) {
    s.undo.push_back([link] { RemoveFromUnixSide(link); });
    return MakeFolderLink(link, target);
}
} // namespace

// The temporary archive takes a name nothing stands at, in the folder that
// TMP leads to when the action starts, and goes again afterwards; whatever
// stood in that folder, or anywhere else, stays as it was, byte for byte.
TEST(InstallActionTemporaryArchive, TakesANameOfItsOwnAndLeavesEverythingElseAlone) {
    const auto kit = KitFiles();
    const std::string carried = Block(DataArchiveStart(), DataArchiveLength());
    const struct {
        const char* what;
        std::function<bool(InstallScene&)> arrange;
    } cases[] = {
        {"leftover Quillmar.zip",
         [](InstallScene& s) { return WriteBytes(s.TempArchive(), "stale leftover"); }},
        {"Quillmar.zip and Quillmar (2).zip",
         [](InstallScene& s) {
             return WriteBytes(s.TempArchive(), "one") &&
                    WriteBytes(s.temp.path + L"Quillmar (2).zip", "two");
         }},
        {"hard link to a file outside",
         [](InstallScene& s) {
             const std::wstring outside = s.target.path + L"outside.dat";
             return WriteBytes(outside, "not the installer's") &&
                    CreateHardLinkW(s.TempArchive().c_str(), outside.c_str(), nullptr);
         }},
        {"file link to a file outside",
         [](InstallScene& s) {
             const std::wstring link = s.TempArchive();
             s.undo.push_back([link] { RemoveFromUnixSide(link); });
             return WriteBytes(s.target.path + L"outside.dat", "not the installer's") &&
                    MakeUnixLink(link, s.target.path + L"outside.dat");
         }},
        {"dangling file link",
         [](InstallScene& s) {
             const std::wstring link = s.TempArchive();
             s.undo.push_back([link] { RemoveFromUnixSide(link); });
             return MakeUnixLink(link, s.target.path + L"created.dat");
         }},
        {"another archive, held open",
         [](InstallScene& s) {
             return WriteBytes(s.TempArchive(), ForeignArchive()) &&
                    HoldOpen(s, s.TempArchive(), GENERIC_READ, FILE_SHARE_READ);
         }},
        {"the carried bytes, held open for writing by someone else",
         [&](InstallScene& s) {
             return WriteBytes(s.TempArchive(), carried) &&
                    HoldOpen(s, s.TempArchive(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
         }},
        {"TMP is . and the current folder holds the user's Quillmar.zip",
         [](InstallScene& s) {
             s.tempOverride.Set(L".");
             return SetCurrentFolder(s, s.cwd.path) &&
                    WriteBytes(s.cwd.path + L"Quillmar.zip", "the user's own");
         }},
        {"TMP is relative and leads to the user's Quillmar.zip",
         [](InstallScene& s) {
             s.tempOverride.Set(L"sub");
             return SetCurrentFolder(s, s.cwd.path) &&
                    CreateDirectoryW((s.cwd.path + L"sub").c_str(), nullptr) &&
                    WriteBytes(s.cwd.path + L"sub\\Quillmar.zip", "the user's own");
         }},
        {"TMP and TEMP unset: the profile folder holds the user's Quillmar.zip",
         [](InstallScene& s) {
             s.tempOverride.Unset(s.cwd.path);
             return WriteBytes(s.cwd.path + L"Quillmar.zip", "the user's own");
         }},
        {"temporary folder reached through a link, as when Temp was moved",
         [](InstallScene& s) {
             const bool placed = WriteBytes(s.target.path + L"mine.txt", "mine") &&
                                 LinkFolder(s, s.cwd.path + L"Temp", s.target.path);
             s.tempOverride.Set(s.cwd.path + L"Temp\\");
             return placed;
         }},
        {"link swapped for one to another folder once the archive is made",
         [](InstallScene& s) {
             const std::wstring link = s.cwd.path + L"Temp", other = s.temp.path,
                                scripts = s.system.path;
             const bool placed = WriteBytes(other + L"Quillmar.zip", "the user's own") &&
                                 LinkFolder(s, link, s.target.path);
             s.tempOverride.Set(link + L"\\");
             g_afterHold = [link, other, scripts] {
                 // The Unix side's scripts report through the temporary folder.
                 SetEnvironmentVariableW(L"TMP", scripts.c_str());
                 if (!RemoveFromUnixSide(link) || !MakeFolderLink(link, other))
                     ADD_FAILURE() << "the link was not swapped";
             };
             return placed;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstallScene scene;
        g_afterHold = nullptr;
        DataFoldersHeldHook = [] {
            if (g_afterHold) g_afterHold();
        };
        AtScopeExit unhook{[] { DataFoldersHeldHook = nullptr; }};
        ASSERT_TRUE(c.arrange(scene));
        const auto before = Watched(scene);
        RunInstallAndExpect(Ending::Installed);
        EXPECT_EQ(TreeContents(scene.dataFolder), TreeOf(kit)) << "another archive was unpacked";
        ExpectFilesArrived(scene.dataFolder, kit);
        const auto after = Watched(scene);
        EXPECT_EQ(after.size(), before.size()) << "something was left or taken away";
        for (const auto& file : before) {
            const auto it = after.find(file.first);
            EXPECT_TRUE(it != after.end() && it->second == file.second)
                << Utf8(file.first) << " changed";
        }
    }
}

namespace {
// Builds the tree and its links into a fresh data folder, with the outside
// folder the links lead to.
bool PlantHostileTree(InstallScene& s, TreeFixture& fixture, const std::vector<TreeItem>& items) {
    s.undo.push_back([&s, items] {
        for (const TreeItem& item : items)
            if (IsLinkItem(item.kind)) RemoveFolderLink(s.dataFolder + item.path);
    });
    return WriteBytes(s.target.path + L"keep.txt", "outside") &&
           CreateDirectoryW((s.target.path + L"sub").c_str(), nullptr) &&
           WriteBytes(s.target.path + L"sub\\deep.txt", "outside, deeper") &&
           CreateDirectoryW(s.dataFolder.c_str(), nullptr) &&
           fixture.Build(s.dataFolder, items, s.target.path);
}

std::map<std::wstring, std::string> OutsideFolder(const InstallScene& s) {
    return FilesBelow(s.target.path);
}
} // namespace

// What stood in the data folder goes, at every depth, before anything is
// written, so that the folder ends up holding exactly the kit; what the
// links lead to stays. Under Wine a link cannot be removed as a link: it
// stays, and the install writes nothing and fails until someone removes it.
TEST(InstallAction, AnExistingDataFolderEndsUpHoldingExactlyTheKit) {
    const auto kit = KitFiles();
    ASSERT_TRUE(kit.count(L"WINDOWS\\WIN.COM") && kit.count(L"SDL.dll"));
    for (const bool withLinks : {false, true}) {
        SCOPED_TRACE(withLinks ? "with links to an outside folder" : "without links");
        InstallScene scene;
        TreeFixture fixture;
        std::vector<TreeItem> items = kHostileTree;
        if (withLinks) items.insert(items.end(), kLinks.begin(), kLinks.end());
        ASSERT_TRUE(PlantHostileTree(scene, fixture, items));
        const auto outside = OutsideFolder(scene);
        // The links are Unix links under Wine, which it only follows.
        const bool linksStay = withLinks && !UnixPath(scene.dataFolder).empty();
        RunInstallAndExpect(linksStay ? Ending::Failed : Ending::Installed);
        EXPECT_EQ(OutsideFolder(scene), outside) << "a link's target was changed";
        std::set<std::wstring> stays;
        for (const TreeItem& link : kLinks) {
            if (!withLinks || NothingAt(scene.dataFolder + link.path)) continue;
            for (size_t cut = link.path.find(L'\\'); cut != std::wstring::npos;
                 cut = link.path.find(L'\\', cut + 1))
                stays.insert(link.path.substr(0, cut + 1));
            stays.insert(link.path + L"\\");
        }
        EXPECT_EQ(stays.empty(), !linksStay);
        if (!stays.empty()) {
            // Everything else went, and nothing was written.
            EXPECT_EQ(TreeContents(scene.dataFolder), stays);
            EXPECT_EQ(FileSizeAt(scene.saver), -1) << "the saver file was written";
            for (const TreeItem& link : kLinks)
                ASSERT_TRUE(RemoveFolderLink(scene.dataFolder + link.path));
            RunInstallAndExpect(Ending::Installed);
            EXPECT_EQ(OutsideFolder(scene), outside) << "a link's target was changed";
        }
        EXPECT_EQ(TreeContents(scene.dataFolder), TreeOf(kit));
        ExpectFilesArrived(scene.dataFolder, kit);
        EXPECT_TRUE(ReadBytes(scene.saver) == LauncherBytes()) << "the saver file is missing";
    }
}

// A file in the data folder that cannot go (held open without sharing, as by
// a running program) fails the install before anything is written; the
// saver file is not written, so the next run offers the install again, and
// once the file is let go that run installs the kit, exactly.
TEST(InstallAction, AFileThatCannotGoFailsTheInstallAndTheRerunInstalls) {
    const auto kit = KitFiles();
    for (const wchar_t* held : {L"DOSBox.exe", L"WINDOWS\\PLOVERIX.INI", L"notes.txt"}) {
        SCOPED_TRACE(Utf8(held));
        InstallScene scene;
        ASSERT_TRUE(CreateDirectoryW(scene.dataFolder.c_str(), nullptr) &&
                    CreateDirectoryW((scene.dataFolder + L"WINDOWS").c_str(), nullptr) &&
                    WriteBytes(scene.dataFolder + L"AUTOEXEC.BAT", "planted") &&
                    WriteBytes(scene.dataFolder + held, "old bytes") &&
                    HoldOpen(scene, scene.dataFolder + held, GENERIC_READ, 0));
        RunInstallAndExpect(Ending::Failed);
        ExpectNothingWritten(scene, kit);
        EXPECT_EQ(DecideInstalled(scene.saver), 0) << "the next run would not offer the install";
        scene.undo.back()();
        scene.undo.pop_back();
        EXPECT_EQ(ReadBytes(scene.dataFolder + held), "old bytes");
        RunInstallAndExpect(Ending::Installed);
        EXPECT_EQ(TreeContents(scene.dataFolder), TreeOf(kit));
        ExpectFilesArrived(scene.dataFolder, kit);
        EXPECT_TRUE(ReadBytes(scene.saver) == LauncherBytes()) << "the saver file is missing";
    }
}
