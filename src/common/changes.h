// Every change Install makes to the file system goes through these, so that a
// test build (SIBRU_FAULTS) can end the process, or fail the call, at the N-th
// change: that is how the installation is shown to survive an interruption or
// an error at any point. The program as shipped has no such build in it.
#pragma once
#include <windows.h>
#include "common/paths.h"

// A rename on one volume, on disk before it returns. Fails, changing nothing,
// when something already stands at `to`.
bool ChangeMove(const WCHAR *from, const WCHAR *to);

// A copy of `from` at `to`, always writable. Unless `overwrite`, fails when
// something stands at `to`. Flushed to disk before it returns, unless the
// caller makes it durable itself (through a FlushQueue) before the commit.
enum class CopyFlush { Now, ByCaller };
bool ChangeCopy(const WCHAR *from, const WCHAR *to, bool overwrite, CopyFlush flush = CopyFlush::Now);
bool ChangeDeleteFile(const WCHAR *path);
// Deletes a file Install made itself, read-only or not: a copy keeps the
// read-only attribute of the file it was copied from.
bool ChangeDeleteOwnFile(const WCHAR *path);
// A new file opened for reading and writing, or INVALID_HANDLE_VALUE; fails
// when the file exists. Nobody else may open it while it is open.
HANDLE ChangeCreateFile(const WCHAR *path);
// A new folder; with `security`, with those rights instead of the inherited.
bool ChangeCreateFolder(const WCHAR *path, SECURITY_ATTRIBUTES *security = nullptr);
bool ChangeRemoveFolder(const WCHAR *path);
// Appends `bytes` to an open file and flushes it to disk.
bool ChangeAppend(HANDLE file, const void *bytes, DWORD size);
// Writes a file's data to disk (not a change: the file is one already made).
// It never stands in the way of others: the file may meanwhile be read,
// written or renamed.
bool FlushToDisk(const WCHAR *path);

// A change to the registry, made by `change` (which returns the registry's
// status) unless a fault fails it first; `what` names the key in a failure.
bool BeginRegistryChange(const WCHAR *what);
bool EndRegistryChange(LONG status, const WCHAR *what);
template <class Change>
bool ChangeRegistry(const WCHAR *what, Change change)
{
    return BeginRegistryChange(what) && EndRegistryChange(change(), what);
}

// A change that failed, its path and the system's error, so that a step can
// say why (a file in use, no right to write, a full disk). Empty while none
// has failed.
struct FailedChange {
    WCHAR path[kWalkPathChars] = {};
    DWORD error = 0;
};

// Whoever makes changes keeps their last failure: while one of these lives,
// every change that fails is noted in `last`. They nest, the latest made
// noting, and end in the reverse order.
class ChangeFailures {
public:
    explicit ChangeFailures(FailedChange *last);
    ~ChangeFailures();
    ChangeFailures(const ChangeFailures &) = delete;
    ChangeFailures &operator=(const ChangeFailures &) = delete;

private:
    FailedChange *outer_;
};

// A change made by another program on the installer's behalf (a decoder
// started): counted like the others.
bool ChangeByProgram();

#ifdef SIBRU_FAULTS
// Reads SIBRU_CRASH_AT=N (end the process right after the N-th change),
// SIBRU_PAUSE_AT=N (stop there until the process is ended from outside),
// SIBRU_FAIL_AT=N (the N-th change fails instead of happening),
// SIBRU_FAIL_UNDO=1 (every change while undoing fails), and for the changes
// while undoing, counted apart, SIBRU_UNDO_CRASH_AT=K and SIBRU_UNDO_FAIL_AT=K.
void SetUndoing(bool undoing);
// The exit code of a process the test build ended at a change.
constexpr UINT kCrashExitCode = 0xDEAD;
// Starts the count again and reads the settings anew (for tests in one process).
void ResetChangeCount();
unsigned ChangeCount();
#endif

// What befalls the decoders in a test build, none of it counted as a change:
// SIBRU_START_FAILS=N (the first N starts fail with the system's error
// SIBRU_START_ERROR, 1359 unless set, as when Wine finds its shared page
// taken), SIBRU_START_ABORTS=N (the first N decoders started end at once with
// 0xC0000142, as one whose DLLs could not be initialised), SIBRU_JOB_REFUSED=1
// (no decoder can be put in a job, as inside another job on Windows 7) and
// SIBRU_DECODER_TIMEOUT_MS=N (a decoder's time, instead of `normal`),
// SIBRU_START_STALLS=N (the first N decoders started never run, as ones that
// hang: they are left suspended). SIBRU_DENY_MACHINE_KEY=1 and
// SIBRU_DENY_USER_KEY=1 refuse the right to change the entry's key in HKLM
// (as for an account that is not an administrator's) and in HKCU.
// SIBRU_NO_DESKTOP=1: the process runs where no desktop is visible, as a
// service does. SIBRU_INSTANCE_WAIT_MS=N: how long an unattended copy waits
// for another that has the machine, instead of `normal`. With
// SIBRU_AS_XP=1 the functions of later Windows versions are not found, as on
// Windows XP.
#ifdef SIBRU_FAULTS
bool StartFails(DWORD *error);
bool StartAborts();
bool StartStalls();
bool JobRefused();
DWORD DecoderTimeoutMs(DWORD normal);
bool LikeWindowsXp();
bool KeyDenied(bool machine);
bool DesktopHidden();
DWORD InstanceWaitMs(DWORD normal);
#else
inline void SetUndoing(bool) {}
inline bool StartFails(DWORD *) { return false; }
inline bool StartAborts() { return false; }
inline bool StartStalls() { return false; }
inline bool JobRefused() { return false; }
inline DWORD DecoderTimeoutMs(DWORD normal) { return normal; }
inline bool LikeWindowsXp() { return false; }
inline bool KeyDenied(bool) { return false; }
inline bool DesktopHidden() { return false; }
inline DWORD InstanceWaitMs(DWORD normal) { return normal; }
#endif
