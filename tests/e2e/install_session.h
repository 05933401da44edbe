// The installation as a user performs it: setup.exe started from its package,
// a ready start-up, Install pressed with Enter, the log read back whole.
// Shared by the tests that install through the real window.
#pragma once
#include <string>
#include "app_driver.h"
#include "file_tree.h"
#include "transcripts.h"

// The English and Spanish language folders, each with a trailing backslash.
extern const std::wstring kEnglish;
extern const std::wstring kSpanish;

// The marker a successful installation leaves, `.velmorand` in the target.
extern const std::string kMarkerBytes;

// Content like a resource library's: records that name the file, each with
// bytes that only a binary copy keeps (NUL, Ctrl-Z, CR LF, 0xFF). Every
// `every`-th record, if `every` is not 0, reads `changed` instead of `text`,
// so that two versions share most of their bytes, as a delta expects.
std::string Records(const std::wstring &name, const std::string &text, int every = 0,
                    const std::string &changed = "");

// A translation of one file: most of its bytes kept, some changed, some added.
std::string Translate(std::string bytes);

// A Sibelius 6.2 installation as shipped: the 12 managed files (Sibelius.exe
// is the 6.2.0.88 fixture), other files at several depths, plug-ins in
// subfolders of the English folder and files that only the Spanish folder has.
FileTree SibeliusAsShipped();

// Starts setup.exe from `package` with the package as its current folder,
// expects the ready start-up (whole log, Install enabled, default and
// focused), presses Enter and waits until the log ends with the success or
// the failure summary. Reports through gtest; the caller checks
// HasFatalFailure().
void InstallThroughWindow(SetupApp *app, const std::wstring &package);

// After an installation, whatever its outcome: Install stays grey, the
// focus is on Exit, and Exit ends the program with exit code 0.
void ExpectInstallOverThenExit(SetupApp *app);
