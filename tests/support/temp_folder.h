// A fresh, uniquely named folder under the user's temporary folder, removed
// with its contents when the test ends.
#pragma once

#include <cstdint>
#include <string>
#include <windows.h>

std::wstring MakeTempFolder(const std::wstring& tag);
void RemoveTree(const std::wstring& folder); // trailing backslash optional
bool WriteBytes(const std::wstring& path, const std::string& bytes);
std::string ReadBytes(const std::wstring& path); // empty on failure
// head, then gap zero bytes left as a hole (nothing is written there), then tail.
bool WriteWithHole(const std::wstring& path, const std::string& head, int64_t gap,
                   const std::string& tail);

struct TempFolder {
    explicit TempFolder(const std::wstring& tag) : path(MakeTempFolder(tag)) {}
    ~TempFolder() { RemoveTree(path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::wstring path; // ends in a backslash
};
