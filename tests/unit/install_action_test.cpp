// The install action with the blocks the installer really carries.
#include "install_fixture.h"

#include "blocks.h"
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

std::string Block(const uint8_t* start, uint32_t length) {
    return std::string(reinterpret_cast<const char*>(start), length);
}

std::string LauncherBytes() { return ReadBytes(ArtefactPath("BRIMWATER_LAUNCHER")); }

// Opens path as another program would, until the scene ends.
bool HoldOpen(InstallScene& s, const std::wstring& path, DWORD access, DWORD share) {
    HANDLE file = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    s.undo.push_back([file] { CloseHandle(file); });
    return true;
}

// A different but perfectly readable zip archive.
std::string ForeignArchive() {
    return ReadBytes(ArtefactPath("BRIMWATER_TEST_ZIPS") + L"\\kit.zip");
}

std::map<std::wstring, std::string> Without(std::map<std::wstring, std::string> files,
                                            const std::wstring& prefix) {
    for (auto it = files.begin(); it != files.end();)
        it = it->first.compare(0, prefix.size(), prefix) == 0 ? files.erase(it) : std::next(it);
    return files;
}
// An old settings file at its entry's destination, with these attributes.
bool PlaceOldIni(InstallScene& s, DWORD attributes) {
    const std::wstring ini = s.dataFolder + L"WINDOWS\\PLOVERIX.INI";
    return CreateDirectoryW(s.dataFolder.c_str(), nullptr) &&
           CreateDirectoryW((s.dataFolder + L"WINDOWS").c_str(), nullptr) &&
           WriteBytes(ini, "Sounds=0\r\n") && SetFileAttributesW(ini.c_str(), attributes);
}

// Takes the temporary folder away, so that the archive goes to the scene's
// current folder instead.
bool UseCurrentFolderForTheArchive(InstallScene& s) {
    s.tempOverride.Set(s.temp.path + L"missing\\");
    wchar_t old[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, old);
    const std::wstring previous = old;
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
    s.undo.push_back([=] { RunUnixScript(L"umount " + mountPoint); });
    if (!RunUnixScript(L"mount -t tmpfs -o size=64k tmpfs " + mountPoint)) return false;
    SystemFolder = folder + L"\\";
    s.saver = SaverPath();
    return true;
}

// Every kit file but the settings file arrived.
template <typename Kit> void ExpectAllButIniArrived(InstallScene& s, Kit kit) {
    kit.erase(L"WINDOWS\\PLOVERIX.INI");
    ExpectFilesArrived(s.dataFolder, kit);
}
} // namespace

TEST(PayloadBlocks, HoldTheBuildOutputsBackToBack) {
    const std::string saver = LauncherBytes();
    ASSERT_GT(saver.size(), 1024u);
    EXPECT_TRUE(Block(SaverImageStart(), SaverImageLength()) == saver) << "SaverImage";
    const std::string archive = ReadBytes(ArtefactPath("BRIMWATER_DATA_ARCHIVE"));
    ASSERT_GT(archive.size(), 22u);
    EXPECT_TRUE(Block(DataArchiveStart(), DataArchiveLength()) == archive) << "DataArchive";
    // The PNG length scan finds the picture's end exactly at the end of the
    // carried data.
    const std::string png = ReadBytes(ArtefactPath("BRIMWATER_BACKGROUND_PNG"));
    EXPECT_EQ(BackgroundPngBound(), png.size());
    EXPECT_EQ(PngLengthScan(BackgroundPngStart(), 2147483647u), png.size());
    EXPECT_TRUE(Block(BackgroundPngStart(), uint32_t(png.size())) == png) << "BackgroundPng";
}

TEST(InstallAction, PutsTheSaverAndTheWholeDataFolderInPlace) {
    InstallScene scene;
    const auto kit = KitFiles();
    ASSERT_TRUE(kit.count(L"WINDOWS\\NCDINFO.INI"));
    RunInstallAndExpect(Ending::Installed);

    EXPECT_TRUE(ReadBytes(scene.saver) == LauncherBytes()) << "saver file differs";
    EXPECT_EQ(TreeContents(scene.dataFolder), TreeOf(kit)) << "WINDOWS\\TEMP holds nothing";
    ExpectFilesArrived(scene.dataFolder, kit);
    EXPECT_EQ(FileSizeAt(scene.dataFolder + L"WINDOWS\\NCDINFO.INI"), 0);
    EXPECT_EQ(FileSizeAt(scene.TempArchive()), -1) << "the temporary archive stayed";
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
             ExpectFilesArrived(s.dataFolder, kit);
             EXPECT_EQ(ReadBytes(s.dataFolder + L"capture\\shot.png"), "mine");
         }},
        {"read-only file at an entry's destination",
         [](InstallScene& s) { return PlaceOldIni(s, FILE_ATTRIBUTE_READONLY); }, Ending::Failed,
         [&](InstallScene& s) {
             EXPECT_EQ(ReadBytes(s.dataFolder + L"WINDOWS\\PLOVERIX.INI"), "Sounds=0\r\n");
             ExpectAllButIniArrived(s, kit);
         },
         true},
        {"file in use at an entry's destination",
         [](InstallScene& s) {
             return PlaceOldIni(s, FILE_ATTRIBUTE_NORMAL) &&
                    HoldOpen(s, s.dataFolder + L"WINDOWS\\PLOVERIX.INI", GENERIC_READ, 0);
         },
         Ending::Failed,
         [&](InstallScene& s) {
             ExpectAllButIniArrived(s, kit);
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
         Ending::Failed,
         [&](InstallScene& s) {
             EXPECT_EQ(ReadBytes(s.target.path + L"outside.ini"), "not the installer's");
             ExpectAllButIniArrived(s, kit);
         }},
        {"hidden file at an entry's destination",
         [](InstallScene& s) { return PlaceOldIni(s, FILE_ATTRIBUTE_HIDDEN); }, Ending::Failed,
         [&](InstallScene& s) {
             EXPECT_EQ(ReadBytes(s.dataFolder + L"WINDOWS\\PLOVERIX.INI"), "Sounds=0\r\n");
             ExpectAllButIniArrived(s, kit);
         }},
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
             ExpectFilesArrived(s.dataFolder, Without(kit, L"WINDOWS\\"));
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
             ExpectFilesArrived(s.dataFolder, Without(kit, L"dosbox.conf"));
         }},
        {"dangling file link at an entry's destination",
         [](InstallScene& s) {
             return CreateDirectoryW(s.dataFolder.c_str(), nullptr) &&
                    MakeUnixLink(s.dataFolder + L"READ ME.txt", s.target.path + L"created.txt");
         },
         Ending::Failed,
         [&](InstallScene& s) {
             EXPECT_TRUE(TreeContents(s.target.path).empty()) << "a file was made outside";
             ExpectFilesArrived(s.dataFolder, Without(kit, L"READ ME.txt"));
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
             const std::wstring d = s.dataFolder;
             EXPECT_TRUE(NothingAt(d + L"winmm.dll"));
             EXPECT_TRUE(NothingAt(d + L"opengl32.dll")) << "read-only and hidden";
             EXPECT_EQ(ReadBytes(d + L"winmm\\opengl32.dll"), "a folder's own");
             EXPECT_EQ(ReadBytes(d + L"WINDOWS\\USER.INI"), "the user's");
             ExpectFilesArrived(d, kit);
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
             ExpectFilesArrived(s.dataFolder, kit);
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
// What the data folders are given, as SDDL: nothing inherited from the
// drive's root, owner Administrators; full control for SYSTEM and
// Administrators, and read and execute for Users, modify below WINDOWS.
const wchar_t kAdministratorsOnly[] =
    L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
const wchar_t kUsersMayChange[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)";
const struct {
    const wchar_t *folder, *sddl;
} kFolderSecurity[] = {
    {L"Quillmar", kAdministratorsOnly},
    {L"Quillmar\\WINDOWS", kUsersMayChange},
    {L"Quillmar\\WINDOWS\\SYSTEM", kUsersMayChange},
    {L"Quillmar\\WINDOWS\\TEMP", kUsersMayChange},
    {L"Quillmar\\MORVEN", kAdministratorsOnly},
    {L"Quillmar\\MORVEN\\PLOVERIX", kAdministratorsOnly},
};

// The calls the install makes through ntdll, in order: folders made or
// opened (with the descriptor passed), security set through a handle, and
// files made in the data folder.
std::vector<std::wstring> g_calls;
decltype(&NtCreateFile) g_create;
decltype(&NtSetSecurityObject) g_setSecurity;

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
    if (options & FILE_DIRECTORY_FILE)
        g_calls.push_back(L"make " + path + L" " + Sddl(object->SecurityDescriptor));
    else if (disposition == FILE_CREATE && path.compare(0, 12, L"C:\\Quillmar\\") == 0)
        g_calls.push_back(L"file"); // the temporary archive is made elsewhere
    return g_create(handle, access, object, io, size, attributes, share, disposition, options, ea,
                    eaLength);
}

NTSTATUS NTAPI RecordSetSecurity(HANDLE handle, SECURITY_INFORMATION parts,
                                 PSECURITY_DESCRIPTOR security) {
    const bool ownerAndList = parts == (OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
    g_calls.push_back(L"set " + FinalPathOf(handle) + L" " +
                      (ownerAndList ? Sddl(security) : L"(other parts)"));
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
    }
};
} // namespace

// Wine stores no descriptors, so what Windows is given is checked: each
// folder made with its descriptor, and given it through its hold again
// (which is what secures a folder that was there already), all before the
// first file is made.
TEST(InstallAction, EveryDataFolderIsMadeAndHeldWithItsSecurity) {
    std::vector<std::wstring> expected;
    for (const auto& place : kFolderSecurity) {
        const std::wstring path = L"C:\\" + std::wstring(place.folder);
        expected.push_back(L"make " + path + L" " + place.sddl);
        expected.push_back(L"set " + path + L" " + place.sddl);
    }
    InstallScene scene;
    ASSERT_EQ(scene.dataFolder, L"C:\\Quillmar\\");
    for (const char* run : {"fresh", "over the folders made by the first"}) {
        SCOPED_TRACE(run);
        {
            NtdllRecorder recorder;
            RunInstallAndExpect(Ending::Installed);
        }
        const auto firstFile = std::find(g_calls.begin(), g_calls.end(), L"file");
        ASSERT_NE(firstFile, g_calls.end());
        const std::vector<std::wstring> beforeFiles(g_calls.begin(), firstFile);
        EXPECT_EQ(beforeFiles, expected);
        EXPECT_EQ(std::count_if(firstFile, g_calls.end(),
                                [](const std::wstring& call) { return call != L"file"; }),
                  0)
            << "a folder was made or changed once files were written";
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
