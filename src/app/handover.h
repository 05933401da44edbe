// A removal started from the backup's own copy of setup.exe, as "Programs and
// Features" starts it. That copy cannot delete the folder it runs from, so it
// (the first copy) copies itself to the temporary folder and hands the
// removal over to the copy there (the second), which removes the translation
// and, once the first has ended, the backup's setup.exe and folder too.
#pragma once
#include <windows.h>
#include "app/command_line.h"
#include "common/handles.h"

// Whether this program's own file lies in a folder named like the backup.
bool RunsFromBackup();

// The first copy: starts the second with `options` and the handover
// argument. With /S it waits for the second's exit code and returns it; with
// the window it returns 0 at once and the second shows the window. When the
// second cannot be started, nothing has changed: ExitCannotRemove, told in a
// message box unless /S.
ExitCode HandOver(const Options &options);

// The second copy's hold on the first: the pipe that takes the exit code to
// it and its process, to wait for.
struct FirstCopy {
    ObjectHandle result;
    ObjectHandle process;
};

// The second copy, before anything else: takes over what the handover
// argument's value `value` names, and has its own file deleted at the
// system's next restart. False when the value names no pipe.
bool TakeHandover(const WCHAR *value, FirstCopy *first);

// The second copy, after its run: gives the first its exit code, waits for it
// to end and then removes what is left of the backup.
void ReleaseFirstCopy(FirstCopy *first, DWORD code);
