#include "common/changes.h"

#include "common/paths.h"

// Where a failed change is noted: the latest ChangeFailures made, if any.
static FailedChange *failureNotes;

ChangeFailures::ChangeFailures(FailedChange *last) : outer_(failureNotes)
{
    failureNotes = last;
}

ChangeFailures::~ChangeFailures()
{
    failureNotes = outer_;
}

// Keeps the path and error of a failed change; the error stays the last one.
static bool Noted(bool ok, const WCHAR *path)
{
    if (!ok && failureNotes) {
        DWORD error = GetLastError();
        failureNotes->error = error;
        if (!ComposePath(failureNotes->path, L"%s", path))
            failureNotes->path[0] = 0;
        SetLastError(error);
    }
    return ok;
}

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

} // namespace

// One use of a fault that is to happen `count` more times.
static bool UseOnce(unsigned &count)
{
    ReadSettings();
    if (count == 0)
        return false;
    count--;
    return true;
}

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

// False when this change is to fail; the caller then changes nothing.
static bool BeforeChange()
{
    ReadSettings();
    bool fail = undoing ? failUndo || ++undoChanges == undoFailAt : ++changes == failAt;
    if (fail) {
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    return true;
}

static bool AfterChange(bool result)
{
    DWORD err = GetLastError();
    if (undoing ? undoChanges == undoCrashAt : changes == crashAt)
        TerminateProcess(GetCurrentProcess(), kCrashExitCode);
    if (!undoing && changes == pauseAt)
        for (;;)
            Sleep(INFINITE);
    SetLastError(err);
    return result;
}
#else
static bool BeforeChange() { return true; }
static bool AfterChange(bool result) { return result; }
#endif

bool ChangeMove(const WCHAR *from, const WCHAR *to)
{
    return Noted(BeforeChange() && AfterChange(MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH) != 0), from);
}

bool FlushToDisk(const WCHAR *path)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = FlushFileBuffers(file) != 0;
    DWORD err = GetLastError();
    CloseHandle(file);
    SetLastError(err);
    return ok;
}

static bool CopyFlushed(const WCHAR *from, const WCHAR *to, bool overwrite, CopyFlush flush)
{
    if (!BeforeChange())
        return false;
    if (!CopyFileW(from, to, overwrite ? FALSE : TRUE))
        return AfterChange(false);
    // A copy keeps the read-only attribute of its source (a user's file, a
    // package on read-only media). The installer's own copy must stay
    // writable: it is flushed, may be replaced by the package's files, and
    // is deleted if the installation is undone.
    DWORD attributes = GetFileAttributesW(to);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(to, attributes & ~FILE_ATTRIBUTE_READONLY);
    if (flush == CopyFlush::ByCaller)
        return AfterChange(true);
    // A copy that cannot be flushed is not trusted, and not left behind.
    if (!FlushToDisk(to)) {
        DWORD err = GetLastError();
        DeleteFileW(to);
        SetLastError(err);
        return AfterChange(false);
    }
    return AfterChange(true);
}

bool ChangeCopy(const WCHAR *from, const WCHAR *to, bool overwrite, CopyFlush flush)
{
    bool ok = CopyFlushed(from, to, overwrite, flush);
    // A file in use is the one being read; anything else is about the copy.
    return Noted(ok, GetLastError() == ERROR_SHARING_VIOLATION ? from : to);
}

bool ChangeDeleteFile(const WCHAR *path)
{
    return Noted(BeforeChange() && AfterChange(DeleteFileW(path) != 0), path);
}

bool ChangeDeleteOwnFile(const WCHAR *path)
{
    if (!BeforeChange())
        return Noted(false, path);
    DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    return Noted(AfterChange(DeleteFileW(path) != 0), path);
}

HANDLE ChangeCreateFile(const WCHAR *path)
{
    if (!BeforeChange())
        return INVALID_HANDLE_VALUE;
    HANDLE file =
        CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    Noted(AfterChange(file != INVALID_HANDLE_VALUE), path);
    return file;
}

bool ChangeCreateFolder(const WCHAR *path, SECURITY_ATTRIBUTES *security)
{
    return Noted(BeforeChange() && AfterChange(CreateDirectoryW(path, security) != 0), path);
}

bool ChangeRemoveFolder(const WCHAR *path)
{
    return Noted(BeforeChange() && AfterChange(RemoveDirectoryW(path) != 0), path);
}

bool ChangeAppend(HANDLE file, const void *bytes, DWORD size)
{
    if (!BeforeChange())
        return false;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes, size, &written, nullptr) && written == size && FlushFileBuffers(file);
    return AfterChange(ok);
}

bool BeginRegistryChange(const WCHAR *what)
{
    return Noted(BeforeChange(), what);
}

bool EndRegistryChange(LONG status, const WCHAR *what)
{
    SetLastError(static_cast<DWORD>(status));
    return Noted(AfterChange(status == ERROR_SUCCESS), what);
}

bool ChangeByProgram()
{
    return BeforeChange() && AfterChange(true);
}
