// The package beside the installer, and the target files it manages.
#pragma once
#include <windows.h>

// The 12 target files that the integrity check verifies and the patching step
// rebuilds, relative to TargetDir, in the order of every walk; ends with nullptr.
extern const WCHAR *const ManagedFiles[];
constexpr size_t kManagedFileCount = 12;

// Fills SetupDir with the folder the installer was started from.
void DetermineSetupDir();

// The folder part of a program path: everything before its last backslash.
// False when there is none after the first character or it does not fit.
bool FolderOfProgramPath(const WCHAR *programPath, WCHAR *folder, size_t folderChars);
