// The installation's entry in "Programs and Features": the key Install writes
// (HKLM, 32-bit view, common/product.h names it), and the values of a key
// found there before, kept as bytes so that an undo can put them back.
#pragma once
#include <windows.h>
#include "common/handles.h"

// What Install gives the entry besides the product's own facts.
struct UninstallEntry {
    const WCHAR *location;   // InstallLocation: the backup folder
    const WCHAR *setupCopy;  // the backup's setup.exe, which removes the translation
    const WCHAR *icon;       // DisplayIcon: Sibelius.exe
    DWORD estimatedKb;       // EstimatedSize
};

bool UninstallKeyExists();

// Writes the key with the entry's values only, whatever values it had before
// gone; one change. InstallDate is today's, YYYYMMDD in local time, as
// Windows Installer writes it.
bool WriteUninstallKey(const UninstallEntry &entry);
// Deletes the key (a key without subkeys, as Install makes it); one change.
// True when there is none.
bool DeleteUninstallKey();

// The key's values as bytes: for each value its type, data size and name
// length (three DWORDs), its data and its name; then the CRC-32 of all of it.
bool SaveUninstallValues(HeapBlock &saved, DWORD *size);
// Reads values saved in a file; false when the file cannot be read whole.
bool ReadSavedValues(const WCHAR *path, HeapBlock &saved, DWORD *size);
// Whether saved values check out: written whole, not cut short.
bool SavedValuesWhole(const void *saved, DWORD size);
// Puts back values that check out, in place of the key's values; one change.
bool RestoreUninstallValues(const void *saved, DWORD size);
