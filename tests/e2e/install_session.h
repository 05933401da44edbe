// The installation as a user performs it: setup.exe started from its package,
// a ready start-up, Install pressed with Enter, the log read back whole.
// Shared by the tests that install through the real window.
#pragma once
#include <string>
#include "app_driver.h"
#include "file_tree.h"
#include "installations.h"
#include "transcripts.h"

// Starts setup.exe from `package` with the package as its current folder,
// expects the ready start-up (whole log, Install enabled, default and
// focused), presses Enter and waits until the log ends with the success or
// the failure summary. Reports through gtest; the caller checks
// HasFatalFailure().
void InstallThroughWindow(SetupApp *app, const std::wstring &package);

// After an installation, whatever its outcome: Install stays grey, the
// focus is on Exit, and Exit ends the program with exit code 0.
void ExpectInstallOverThenExit(SetupApp *app);
