/*
 * Compiled only with SIBRU_FAULTS, this makes chosen operations fail, stall or end the process, as
 * environment variables direct. The variables are read once, at the first query, and kept until
 * ResetChangeCount. Each change is counted in FaultBeforeChange and checked again in
 * FaultAfterChange, so the two must be called in that order around it. Changes made while undoing
 * have a counter and settings of their own.
 */
#include "common/faults.h"

#ifdef SIBRU_FAULTS
#include <stdlib.h>

namespace {

unsigned changes, crashAt, pauseAt, failAt, undoChanges, undoCrashAt, undoFailAt;
bool failUndo, undoing, settingsRead;
unsigned startFails, startError, startAborts, startStalls, decoderTimeoutMs, instanceWaitMs;
bool jobRefused, likeXp, machineKeyDenied, userKeyDenied, desktopHidden;

unsigned Setting(const WCHAR *name)
{
    WCHAR value[32];
    DWORD len = GetEnvironmentVariableW(name, value, 32);
    // A value that does not fit makes the call return the size needed, at least 32, so it reads as
    // 0, like an unset one.
    return len > 0 && len < 32 ? wcstoul(value, nullptr, 10) : 0;
}

void ReadSettings()
{
    if (settingsRead)
        return;
    crashAt = Setting(L"SIBRU_CRASH_AT");
    pauseAt = Setting(L"SIBRU_PAUSE_AT");
    failAt = Setting(L"SIBRU_FAIL_AT");
    failUndo = Setting(L"SIBRU_FAIL_UNDO") != 0;
    undoCrashAt = Setting(L"SIBRU_UNDO_CRASH_AT");
    undoFailAt = Setting(L"SIBRU_UNDO_FAIL_AT");
    startFails = Setting(L"SIBRU_START_FAILS");
    startError = Setting(L"SIBRU_START_ERROR");
    startAborts = Setting(L"SIBRU_START_ABORTS");
    startStalls = Setting(L"SIBRU_START_STALLS");
    jobRefused = Setting(L"SIBRU_JOB_REFUSED") != 0;
    decoderTimeoutMs = Setting(L"SIBRU_DECODER_TIMEOUT_MS");
    likeXp = Setting(L"SIBRU_AS_XP") != 0;
    machineKeyDenied = Setting(L"SIBRU_DENY_MACHINE_KEY") != 0;
    userKeyDenied = Setting(L"SIBRU_DENY_USER_KEY") != 0;
    desktopHidden = Setting(L"SIBRU_NO_DESKTOP") != 0;
    instanceWaitMs = Setting(L"SIBRU_INSTANCE_WAIT_MS");
    settingsRead = true;
}

// One use of a fault that is to happen `count` more times.
bool UseOnce(unsigned &count)
{
    ReadSettings();
    if (count == 0)
        return false;
    count--;
    return true;
}

} // namespace

bool StartFails(DWORD *error)
{
    if (!UseOnce(startFails))
        return false;
    *error = startError ? startError : ERROR_INTERNAL_ERROR;
    return true;
}

bool StartAborts()
{
    return UseOnce(startAborts);
}

bool StartStalls()
{
    return UseOnce(startStalls);
}

bool JobRefused()
{
    ReadSettings();
    return jobRefused;
}

DWORD DecoderTimeoutMs(DWORD normal)
{
    ReadSettings();
    return decoderTimeoutMs ? decoderTimeoutMs : normal;
}

bool LikeWindowsXp()
{
    ReadSettings();
    return likeXp;
}

bool KeyDenied(bool machine)
{
    ReadSettings();
    return machine ? machineKeyDenied : userKeyDenied;
}

bool DesktopHidden()
{
    ReadSettings();
    return desktopHidden;
}

DWORD InstanceWaitMs(DWORD normal)
{
    ReadSettings();
    return instanceWaitMs ? instanceWaitMs : normal;
}

void ResetChangeCount()
{
    changes = 0;
    undoChanges = 0;
    // The next query reads the environment again, which also refills the countdowns that UseOnce
    // has used up.
    settingsRead = false;
}

unsigned ChangeCount()
{
    return changes;
}

void SetUndoing(bool on)
{
    undoing = on;
}

bool FaultBeforeChange()
{
    ReadSettings();
    // Counting from 1 keeps a setting of 0 from matching. With failAt 3 the third change fails and
    // the fourth goes ahead; failUndo fails every undo change without counting it.
    bool fail = undoing ? failUndo || ++undoChanges == undoFailAt : ++changes == failAt;
    if (fail) {
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    return true;
}

void FaultAfterChange()
{
    // Callers read the change's own error after this returns, so it is kept across the calls
    // below.
    DWORD err = GetLastError();
    if (undoing ? undoChanges == undoCrashAt : changes == crashAt)
        TerminateProcess(GetCurrentProcess(), kCrashExitCode);
    if (!undoing && changes == pauseAt)
        for (;;)
            Sleep(INFINITE);
    SetLastError(err);
}
#endif
