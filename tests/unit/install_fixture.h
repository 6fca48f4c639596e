// The install action run inside the test process, on the prefix's real data
// folder (C:\Quillmar\), with the system folder and the temporary folder
// pointed at the test's own. The window is built as the installer builds it
// and read back once the action has returned.
#pragma once

#include "installer.h"

#include "e2e.h"
#include "files.h"
#include "installer_window_fixture.h"
#include "temp_folder.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

// Points GetTempPathW, and so TempArchivePath, at folder until destroyed.
struct TemporaryFolderOverride {
    explicit TemporaryFolderOverride(const std::wstring& folder) {
        for (int i = 0; i < 2; ++i) {
            wchar_t value[MAX_PATH + 1] = {};
            had[i] = GetEnvironmentVariableW(kNames[i], value, MAX_PATH + 1) > 0;
            saved[i] = value;
        }
        Set(folder);
    }
    void Set(const std::wstring& folder) {
        for (const wchar_t* name : kNames)
            SetEnvironmentVariableW(name, folder.c_str());
    }
    // Neither TMP nor TEMP: GetTempPathW takes the profile folder, here one
    // pointed at profile.
    void Unset(const std::wstring& profile) {
        for (const wchar_t* name : kNames)
            SetEnvironmentVariableW(name, nullptr);
        wchar_t value[MAX_PATH + 1] = {};
        if (!profileSaved) {
            hadProfile = GetEnvironmentVariableW(L"USERPROFILE", value, MAX_PATH + 1) > 0;
            savedProfile = value;
            profileSaved = true;
        }
        SetEnvironmentVariableW(L"USERPROFILE", profile.c_str());
    }
    ~TemporaryFolderOverride() {
        for (int i = 0; i < 2; ++i)
            SetEnvironmentVariableW(kNames[i], had[i] ? saved[i].c_str() : nullptr);
        if (profileSaved)
            SetEnvironmentVariableW(L"USERPROFILE", hadProfile ? savedProfile.c_str() : nullptr);
    }
    const wchar_t* const kNames[2] = {L"TMP", L"TEMP"};
    bool had[2];
    std::wstring saved[2];
    bool profileSaved = false, hadProfile = false;
    std::wstring savedProfile;
};

// One run's surroundings; everything is put back when it goes.
struct InstallScene {
    TempFolder system{L"system"}, temp{L"tmp"}, target{L"target"}, cwd{L"cwd"};
    TemporaryFolderOverride tempOverride{temp.path};
    std::wstring dataFolder, saver;
    std::vector<std::function<void()>> undo; // run first, last added first

    InstallScene() {
        SaverFileName = L"Brimwater.scr";
        SystemFolder = system.path;
        saver = SaverPath();
        dataFolder = DataFolder();
        const std::string leftover = ResetInstallState(true);
        if (!leftover.empty()) ADD_FAILURE() << leftover;
    }
    ~InstallScene() {
        for (auto it = undo.rbegin(); it != undo.rend(); ++it)
            (*it)();
        ResetInstallState(true);
    }
    std::wstring TempArchive() const { return temp.path + L"Quillmar.zip"; }
};

enum class Ending { Installed, Failed };

// Builds the window, runs the action and checks what the window then shows.
inline void RunInstallAndExpect(Ending ending) {
    AtScopeExit teardown{[] {
        ShutdownPictureService();
        TeardownPlatform();
    }};
    ASSERT_TRUE(BuildInstallerWindowAs(0));
    ASSERT_TRUE(Shown(InstallButton));
    ASSERT_FALSE(Shown(CloseButton));
    RunInstallAction();
    const bool installed = ending == Ending::Installed;
    EXPECT_FALSE(Shown(InstallButton));
    EXPECT_FALSE(Shown(InstallingText));
    EXPECT_TRUE(Shown(CloseButton));
    EXPECT_EQ(Shown(InstalledText), installed);
    EXPECT_EQ(Shown(RerunHintText), installed);
    EXPECT_EQ(Shown(InstallFailedText), !installed);
    EXPECT_EQ(Shown(InstallFailedHintText), !installed);
    for (int other :
         {UninstalledText, UninstallingText, UninstallFailedText, UninstallFailedHintText})
        EXPECT_FALSE(Shown(other)) << "control " << other;
}

// The files below folder (ending in a backslash) with their bytes, by path
// relative to it.
inline std::map<std::wstring, std::string> FilesBelow(const std::wstring& folder) {
    std::map<std::wstring, std::string> files;
    for (const std::wstring& path : TreeContents(folder))
        if (path.back() != L'\\') files[path] = ReadBytes(folder + path);
    return files;
}

// The six folders installing always makes, as TreeContents lists them.
inline std::set<std::wstring> DataFolders() {
    return {L"MORVEN\\", L"MORVEN\\PLOVERIX\\", L"WINDOWS\\", L"WINDOWS\\SYSTEM\\",
            L"WINDOWS\\TEMP\\"};
}

// What DataFolder should hold: these files and the folders.
inline std::set<std::wstring> TreeOf(const std::map<std::wstring, std::string>& files) {
    std::set<std::wstring> tree = DataFolders();
    for (const auto& file : files)
        tree.insert(file.first);
    return tree;
}

// Each file in files has arrived below dataFolder with its bytes.
inline void ExpectFilesArrived(const std::wstring& dataFolder,
                               const std::map<std::wstring, std::string>& files) {
    for (const auto& file : files)
        EXPECT_TRUE(ReadBytes(dataFolder + file.first) == file.second &&
                    FileSizeAt(dataFolder + file.first) == int64_t(file.second.size()))
            << Utf8(file.first) << " differs";
}
