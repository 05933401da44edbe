// The test build's fault switches (SIBRU_FAULTS), read from the environment:
// they end the process, or fail a call, at the N-th change to the file system,
// and make the decoders, the registry and the system misbehave as they do on
// some machines. That is how the installation is shown to survive an
// interruption or an error at any point. The program as shipped has no such
// build in it: there each switch is an inline no-op.
#pragma once
#include <windows.h>

// Every change (common/changes.h) is counted. SIBRU_CRASH_AT=N ends the
// process right after the N-th change, SIBRU_PAUSE_AT=N stops there until the
// process is ended from outside, SIBRU_FAIL_AT=N fails the N-th change instead
// of making it, SIBRU_FAIL_UNDO=1 fails every change while undoing, and for
// the changes while undoing, counted apart, SIBRU_UNDO_CRASH_AT=K and
// SIBRU_UNDO_FAIL_AT=K.
#ifdef SIBRU_FAULTS
void SetUndoing(bool undoing);
// The exit code of a process the test build ended at a change.
constexpr UINT kCrashExitCode = 0xDEAD;
// Starts the count again and reads the settings anew (for tests in one process).
void ResetChangeCount();
unsigned ChangeCount();
// For common/changes.cpp: counts a change about to be made, false (with
// ERROR_WRITE_FAULT) when it is to fail; then, once it is made, ends or
// pauses the process where the count says, keeping the last error.
bool FaultBeforeChange();
void FaultAfterChange();
#endif

// What befalls the decoders, none of it counted as a change:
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
inline bool FaultBeforeChange() { return true; }
inline void FaultAfterChange() {}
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
