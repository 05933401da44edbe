// What setup.exe accepts on its command line, the exit codes scripts rely on,
// and the usage text that lists both.
#pragma once
#include <windows.h>
#include "common/paths.h"

// setup.exe's exit codes. README.txt lists them for users; change neither
// without the other.
enum ExitCode {
    ExitInstalled = 0,         // installed now; also /? and every run with the window
    ExitAlreadyInstalled = 1,  // the marker check failed: nothing to do
    ExitNotReady = 2,          // another check failed, or Install stopped before its first change; nothing changed
    ExitRolledBack = 3,        // Install failed and the target is as it was
    ExitIncomplete = 4,        // Install, or undoing an interrupted one, left something out of place
    ExitUsage = 5,             // the command line was not understood
    // A file that must change is held by another program (Sibelius itself,
    // most often), found by a check or when a change failed; the target is
    // as it was. Closing the program and starting again is all it takes.
    ExitFileInUse = 6,
    ExitLogFile = 7,           // the /LOG file could not be created; nothing done
    // Another copy of the installer has the machine and has not finished
    // within the hour; nothing changed. Windows Installer's own code for it
    // (ERROR_INSTALL_ALREADY_RUNNING), on which deployment tools try again.
    ExitAnotherRunning = 1618,

    // The same codes as /S /UNINSTALL ends with; 5, 6, 7 and 1618 as above.
    ExitRemoved = 0,             // removed now
    ExitNothingToRemove = 1,     // the translation is not installed
    ExitCannotRemove = 2,        // no usable backup, or a check failed; nothing changed
    ExitRemovalIncomplete = 4,   // stopped part-way; the next start finishes it
};

// How much of an argument that was not understood the usage box repeats.
constexpr size_t kShownArgumentChars = 64;

// The argument, not in the usage, with which the backup's own setup.exe
// hands a removal over to its copy in the temporary folder (app/handover.h),
// followed by what that copy needs to know.
constexpr const WCHAR kHandoverOption[] = L"HANDOVER=";
constexpr size_t kHandoverChars = 32;
// The argument, not in the usage either, that names the Sibelius folder the
// backup's setup.exe belongs to, for the copy it hands over to.
constexpr const WCHAR kTargetOption[] = L"TARGET=";

// The argument, not in the usage either, of the copy a removal started again
// with an administrator's rights (app/elevation.h): it does not ask again.
constexpr const WCHAR kElevatedOption[] = L"ELEVATED";

struct Options {
    bool silent;                       // /S: no window; the checks, then Install if they pass
    bool usage;                        // /?: the usage and nothing else
    bool uninstall;                    // /UNINSTALL: the removal instead of Install
    bool elevated;                     // started again elevated, by a removal that lacked the rights
    WCHAR log[kPathChars];             // /LOG=PATH: the transcript also goes there; empty without it
    WCHAR wrong[kShownArgumentChars];  // the first argument not understood, cut to what is shown
    WCHAR handover[kHandoverChars];    // the handover argument's value; empty without it
    WCHAR target[kPathChars];          // the backup's Sibelius folder; empty but from the backup
};

// Reads the arguments after the program path, split as CommandLineToArgvW
// splits them. Options are case-insensitive and start with / or -. False on
// a usage error: an argument that is no option, /LOG without a path, with a
// path too long for a path buffer, or a second time (the handover and target
// arguments likewise). Every argument is read
// even then, so that /S is known.
bool ParseOptions(const WCHAR *commandLine, Options *options);

// The usage in a message box; `wrong`, unless empty, is named above it as
// the argument not understood.
void ShowUsage(const WCHAR *wrong);

// The message box for a log file that could not be created at `path`.
void ShowLogFileError(const WCHAR *path);
