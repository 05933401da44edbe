// The installation's entry in "Programs and Features": the key Install writes
// (32-bit view, common/product.h names it), and the values of a key found
// there before, kept as bytes so that an undo can put them back.
#pragma once
#include <windows.h>
#include "common/handles.h"
#include "common/paths.h"
#include "common/product.h"

// Where the entry is: for every user of the machine (HKLM), where the
// installing account may write there, as an administrator's may; otherwise
// for that account alone (HKCU), as per-user installers register, so that a
// user who may write the Sibelius folder can install and remove without an
// administrator.
enum class EntryScope { Machine, User };
constexpr EntryScope kEntryScopes[] = {EntryScope::Machine, EntryScope::User};  // in order of preference

// The scope as the journal's entry records name it: "" for HKLM (which
// journals of earlier versions, that knew no other, read as too), "HKCU".
const WCHAR *EntryScopeArg(EntryScope scope);
bool EntryScopeFromArg(const WCHAR *arg, EntryScope *scope);
// The key's name as the log gives it: "HKLM\SOFTWARE\...\{GUID}".
const WCHAR *EntryRootName(EntryScope scope);
template <size_t N>
bool EntryKeyName(EntryScope scope, WCHAR (&name)[N])
{
    return ComposePath(name, L"%s\\%s", EntryRootName(scope), kUninstallRegistryKey);
}

// Whether a failed change's name is the entry's key: its error is the
// registry's then, not a folder's.
bool IsEntryKeyName(const WCHAR *name);

// Where Install writes the entry: HKLM where this account may create or
// change the key there, else HKCU. False, with ERROR_ACCESS_DENIED, when it
// may do neither.
bool ChooseEntryScope(EntryScope *scope);
// Whether this account may delete the key in `scope`: true when there is
// none. Any other error than a refusal reads as no obstacle; the removal
// itself then names it.
bool MayDeleteUninstallKey(EntryScope scope);

// What Install gives the entry besides the product's own facts.
struct UninstallEntry {
    const WCHAR *version;    // DisplayVersion: the translation's, or the installer's for a package without one
    const WCHAR *location;   // InstallLocation: the backup folder
    const WCHAR *setupCopy;  // the backup's setup.exe, which removes the translation; its icon is the entry's
    DWORD estimatedKb;       // EstimatedSize
};

bool UninstallKeyExists(EntryScope scope);

// Writes the key with the entry's values only, whatever values it had before
// gone; one change. InstallDate is today's, YYYYMMDD in local time, as
// Windows Installer writes it.
bool WriteUninstallKey(EntryScope scope, const UninstallEntry &entry);
// Deletes the key (a key without subkeys, as Install makes it); one change.
// True when there is none.
bool DeleteUninstallKey(EntryScope scope);

// The key's values as bytes: for each value its type, data size and name
// length (three DWORDs), its data and its name; then the CRC-32 of all of it.
bool SaveUninstallValues(EntryScope scope, HeapBlock &saved, DWORD *size);
// Reads values saved in a file; false when the file cannot be read whole.
bool ReadSavedValues(const WCHAR *path, HeapBlock &saved, DWORD *size);
// Whether saved values check out: written whole, not cut short.
bool SavedValuesWhole(const void *saved, DWORD size);
// Puts back values that check out, in place of the key's values; one change.
bool RestoreUninstallValues(EntryScope scope, const void *saved, DWORD size);
