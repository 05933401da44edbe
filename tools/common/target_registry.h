// The target's registry entry, in the 32-bit view of HKLM, as the tests, the
// benchmarks and the demonstration set it for the program to find.
#pragma once
#include <windows.h>
#include <string>

// Each setter replaces the whole key.
enum class RegValue { Absent, NoDefault };
bool SetTargetRegistry(RegValue state);
bool SetTargetRegistry(const std::wstring &applicationPath);
bool SetTargetRegistryBytes(const void *data, DWORD bytes);
void DeleteTargetRegistry();
