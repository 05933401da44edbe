// A removal started from the backup's own copy of setup.exe, as "Programs and
// Features" starts it. That copy cannot delete the folder it runs from, so it
// (the first copy) copies itself into a new folder of its own in the
// temporary folder and hands the removal over to the copy there (the second),
// which removes the translation and, once the first has ended, the backup's
// setup.exe and folder too. The first waits for the second's exit code and
// ends with it, so that whoever started it learns the result. Nothing is left
// for the system's next restart: the second copy's folder is taken by the next
// start of the installer.
#pragma once
#include <windows.h>
#include "app/command_line.h"
#include "common/handles.h"

// When this program's own file lies in a folder named like the backup, its
// path given long or in short (8.3) names: true, with the folder that holds
// the backup, the Sibelius folder it belongs to, in `target`.
bool RunsFromBackup(WCHAR (&target)[kPathChars]);

// The first copy: starts the second with `options`, the handover argument
// and the target folder, waits for its exit code, with /S and with the window
// alike, and returns true with the code in `code`. False when no second copy could be
// started (no usable temporary folder): this copy removes the translation in
// place then, and the next start takes the backup's setup.exe and folder.
// A /LOG path that cannot be made absolute ends it with ExitLogFile, told in a
// message box unless /S.
bool HandOver(const Options &options, ExitCode *code);

// The log of a removal started from the backup without /LOG, as "Programs
// and Features" starts it: in the account's temporary folder, where the user
// or a helpdesk finds it after the backup and its setup.exe are gone.
constexpr WCHAR kDefaultRemovalLogName[] = L"Sibelius 6 Russian removal.log";
// Its full path, for this account (the first copy's, before any elevation or
// handover, which are given it as /LOG).
bool DefaultRemovalLog(WCHAR (&path)[kPathChars]);

// Removes the folders that earlier second copies ran from, in this account's
// temporary folder, where their copy no longer runs.
void RemoveEndedCopies();

// The second copy's hold on the first: the pipe that takes the exit code to
// it and its process, to wait for.
struct FirstCopy {
    ObjectHandle result;
    ObjectHandle process;
};

// The second copy, before anything else: takes over what the handover
// argument's value `value` names. False when the value names no pipe.
bool TakeHandover(const WCHAR *value, FirstCopy *first);

// The second copy, after its run: gives the first its exit code, waits for it
// to end and then removes what is left of the backup.
void ReleaseFirstCopy(FirstCopy *first, DWORD code);
