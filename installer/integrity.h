// The installer's check of its own file, and the DLL search restriction it
// starts with.
//
// The build stamps a SHA-256 digest into the finished executable
// (tools/stamp_digest.py). It covers the whole file except what Authenticode
// signing changes, so that a signed installer still passes: the optional
// header's CheckSum field, the security data-directory entry, and the
// certificate table at the end of the file. The digest's own 32 bytes count
// as zero. The check repeats that over the file on disk. It guards against a
// damaged or truncated download only: anyone who changes the file can stamp
// a fresh digest, so it is no signature and proves nothing about origin.
#pragma once

#include <string>

// Size of the marker that sits directly before the stamped digest.
const size_t kDigestMarkerSize = 16;
const size_t kDigestSize = 32;
// The check reads the file through a buffer of this many bytes.
const size_t kDigestChunkSize = 64 * 1024;

// The marker bytes, read from the one copy the executable carries.
std::string DigestMarker();

// True when the file is a 32-bit PE image holding the marker exactly once,
// followed by a digest equal to the SHA-256 of what the digest covers. Any
// bytes after the covered part must be a well-formed certificate table that
// the security entry points to exactly. The file is read through a fixed
// buffer, never copied whole; one that cannot be read counts as damaged.
bool FileDigestMatches(const std::wstring& path);

// The path of the running executable; empty on failure.
std::wstring OwnExecutablePath();

// Checks the running executable's digest. A file that cannot be read counts
// as damaged.
bool InstallerIsIntact();

// Runs InstallerIsIntact on a thread of its own, so that start-up can go on
// meanwhile; SelfCheckPassed waits for it and gives its result (it runs the
// check itself when no thread could be started).
void StartSelfCheck();
bool SelfCheckPassed();

// The message start-up shows instead of the window when the check fails.
void ShowDamagedInstallerMessage();

// From here on, DLLs loaded by name come from the system folder only, never
// from the folder the installer was started from. Does nothing on systems
// without SetDefaultDllDirectories; true when the restriction is in force.
bool RestrictDllSearchToSystemFolder();
