// The target's registry entry, in the 32-bit view of HKLM, as the tests, the
// benchmarks and the demonstration set it for the program to find; and the
// installation's entry in "Programs and Features", as the tests read it.
#pragma once
#include <windows.h>
#include <string>

// Each setter replaces the whole key.
enum class RegValue { Absent, NoDefault };
bool SetTargetRegistry(RegValue state);
bool SetTargetRegistry(const std::wstring &applicationPath);
bool SetTargetRegistryBytes(const void *data, DWORD bytes);
void DeleteTargetRegistry();

// The installation's entry as text, a line "name = value" for each value in
// the order of their names (a REG_DWORD in decimal, "dword:N"), or "absent":
// the machine's (HKLM), or with HKEY_CURRENT_USER the account's own.
std::wstring UninstallEntryText(HKEY root = HKEY_LOCAL_MACHINE);
// The EstimatedSize an entry in UninstallEntryText's form gives, 0 without one.
unsigned EstimatedKbIn(const std::wstring &entry);
// The values of an entry that Install took over, as it keeps them in the
// original of its record (install/uninstall_key.h: each value's type, data
// size and name length, its data, its name; then the CRC-32 of them all), in
// UninstallEntryText's form; "damaged" when they do not read whole.
std::wstring SavedEntryText(const std::string &bytes);
// Gives the machine's entry the values `text` lists in UninstallEntryText's
// form, or deletes it for "absent".
bool SetUninstallEntry(const std::wstring &text);
// Deletes the machine's entry and the account's.
void DeleteUninstallEntry();
