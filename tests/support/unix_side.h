// What another local user does from outside Wine: links planted and removed
// from the Unix side, where Wine's sharing rules do not reach. Wine shows a
// Unix link to a folder as a folder reparse point and a link to a file as a
// plain file, and it cannot itself remove a link whose target is gone.
#pragma once

#include <string>

// The Unix path of a Windows path under Wine (whose last component need not
// exist); empty when there is none, as outside Wine.
std::wstring UnixPath(const std::wstring& path);

// Runs a /bin/sh script and waits for it to finish (up to ten seconds). Wine
// hands back no process handle for a Unix program, so the script reports
// its status in a marker file that the caller waits for. True when the
// script's last command succeeded.
bool RunUnixScript(const std::wstring& script);

// A string as one single-quoted shell word.
std::wstring ShellWord(const std::wstring& text);

// Makes a symbolic link at link pointing to target (a folder or a file,
// which need not exist). A trailing backslash on either is dropped.
bool MakeUnixLink(const std::wstring& link, const std::wstring& target);

// Removes whatever stands at path from the Unix side: a link as a link (its
// target left alone, dangling or not), a folder with everything in it.
bool RemoveFromUnixSide(const std::wstring& path);
