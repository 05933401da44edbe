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
// the order of their names (a REG_DWORD in decimal, "dword:N"), or "absent".
std::wstring UninstallEntryText();
// Gives the entry the values `text` lists in UninstallEntryText's form, or
// deletes it for "absent".
bool SetUninstallEntry(const std::wstring &text);
void DeleteUninstallEntry();
