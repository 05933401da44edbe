// Helpers shared by the tests: the fixtures built beside the test programs and
// the program's state between cases. The file and registry helpers are the
// ones the tools, the benchmarks and the demonstration share (tools/common),
// included here for them.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "files.h"
#include "target_registry.h"
#include "temp_dir.h"
#include "text.h"

// The folder holding the test programs and the fixtures built with them.
std::wstring TestBinDir();
// The build folder above it, where the build leaves the programs that ship
// (setup.exe, xdelta3.exe with its licence and source) and mkpackage.exe.
std::wstring BuildDir();

// The fixture program at file version 6.2.0.88, which test installations
// take as their Sibelius.exe.
std::string VersionFixture();

// The bytes of this test program, which an installation run in it copies
// into its backup.
std::string RunningProgramBytes();

// Clears the process-wide state and the log between cases.
void ResetProgramState();

// The ids of the running processes whose program file is named `image`.
std::vector<DWORD> ProcessesNamed(const wchar_t *image);
