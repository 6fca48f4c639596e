// The installer's check of its own file, and the DLL search restriction it
// starts with.
//
// The build stamps a SHA-256 digest of the finished executable into it
// (tools/stamp_digest.py), computed with the digest's own 32 bytes taken as
// zero. The check repeats that over the file on disk. It guards against a
// damaged or truncated download only: anyone who changes the file can stamp
// a fresh digest, so it is no signature and proves nothing about origin.
#pragma once

#include <string>

// Size of the marker that sits directly before the stamped digest.
const size_t kDigestMarkerSize = 16;
const size_t kDigestSize = 32;

// The marker bytes, read from the one copy the executable carries.
std::string DigestMarker();

// True when the image holds the marker exactly once, followed by a digest
// equal to the SHA-256 of the image with those digest bytes zeroed. The
// image is left with its digest bytes zeroed.
bool ImageDigestMatches(std::string& image);

// Reads a whole file; false when it cannot be opened or read completely.
bool ReadWholeFile(const std::wstring& path, std::string& bytes);

// The path of the running executable; empty on failure.
std::wstring OwnExecutablePath();

// Reads the running executable and checks its digest. A file that cannot be
// read counts as damaged.
bool InstallerIsIntact();

// The message start-up shows instead of the window when the check fails.
void ShowDamagedInstallerMessage();

// From here on, DLLs loaded by name come from the system folder only, never
// from the folder the installer was started from. Does nothing on systems
// without SetDefaultDllDirectories; true when the restriction is in force.
bool RestrictDllSearchToSystemFolder();
