// Starting another program, for the installer (the decoder, the second copy
// of a removal), the tools and the tests alike.
#pragma once
#include <windows.h>
#include "common/handles.h"

// Whether the new process inherits this one's inheritable handles.
enum class Inherit { Nothing, InheritableHandles };

// A process just started, its handles owned.
struct StartedProcess {
    ObjectHandle process;
    ObjectHandle thread;
    DWORD id = 0;
};

// CreateProcessW for `program`, by its full path (nothing is searched), with
// the caller's command line, flags, environment block, current folder and
// start-up information (null for none; a STARTUPINFOEXW goes with
// EXTENDED_STARTUPINFO_PRESENT in `flags`). Under Wine a start now and then
// fails with ERROR_INTERNAL_ERROR (1359), the new process's shared page
// taken, and another succeeds: that start is made again, a few times. False,
// with the system's error, when it did not start.
bool StartProcess(const WCHAR *program, WCHAR *commandLine, Inherit inherit, DWORD flags, void *environment,
                  const WCHAR *folder, STARTUPINFOW *startup, StartedProcess *started);
