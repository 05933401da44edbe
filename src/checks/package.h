// The package beside the installer, and the target files it manages.
#pragma once
#include <windows.h>

// The 12 target files that the integrity check verifies and the patching step
// rebuilds, relative to TargetDir, in the order of every walk; ends with nullptr.
extern const WCHAR *const ManagedFiles[];
constexpr size_t kManagedFileCount = 12;

// Fills SetupDir with the folder the installer was started from. False, with
// SetupDir left empty, when no folder can be told at all: the package paths
// would then point at the root of the current drive.
bool DetermineSetupDir();

// The package folder for a process started with `commandLine`: the folder of
// its first element as it was typed, relative or absolute. When that element
// names no folder (a bare "setup", forward slashes only), does not fit a
// path buffer, or the line cannot be split, the folder of the running
// program's own file is taken instead.
bool SetupDirFromCommandLine(const WCHAR *commandLine, WCHAR *folder, size_t folderChars);

// The folder part of a program path: everything before its last backslash.
// False when there is none after the first character or it does not fit.
bool FolderOfProgramPath(const WCHAR *programPath, WCHAR *folder, size_t folderChars);
