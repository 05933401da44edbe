#include "common/changes.h"
#include "common/faults.h"
#include "common/paths.h"

// Where a failed change is noted: the latest ChangeFailures made, if any.
static FailedChange *failureNotes;

// Keeps the previous note target in outer_, so nested objects form a stack. A null `last` switches
// noting off while this one lives.
ChangeFailures::ChangeFailures(FailedChange *last) : outer_(failureNotes)
{
    failureNotes = last;
}

ChangeFailures::~ChangeFailures()
{
    // Right only if the objects end in reverse order: an outer one ending first would put back the
    // wrong target.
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

// A change the test build may fail before it is made, or end the process
// after.
static bool BeforeChange()
{
    return FaultBeforeChange();
}

static bool AfterChange(bool result)
{
    FaultAfterChange();
    return result;
}

bool ChangeMove(const WCHAR *from, const WCHAR *to)
{
    // Without MOVEFILE_REPLACE_EXISTING or MOVEFILE_COPY_ALLOWED, an existing target or another
    // volume makes the move fail.
    return Noted(BeforeChange() && AfterChange(MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH) != 0), from);
}

bool FlushToDisk(const WCHAR *path)
{
    // FlushFileBuffers needs write access, so a read-only file fails here; CopyFlushed clears that
    // attribute first.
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

// The copy, its attribute, its flush and its removal after a failed flush count as one change: one
// BeforeChange, and one AfterChange on each way out after it.
static bool CopyFlushed(const WCHAR *from, const WCHAR *to, bool overwrite, CopyFlush flush)
{
    if (!BeforeChange())
        return false;
    // CopyFileW's last argument means "fail if it exists", the reverse of `overwrite`.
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
        // DeleteFileW may replace the error; the caller is to see why the flush failed.
        DWORD err = GetLastError();
        DeleteFileW(to);
        SetLastError(err);
        return AfterChange(false);
    }
    return AfterChange(true);
}

bool ChangeCopy(const WCHAR *from, const WCHAR *to, bool overwrite, CopyFlush flush)
{
    // A statement of its own, because the order in which arguments are evaluated is not fixed and
    // GetLastError must come after the copy.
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
    // Asked before the attribute is touched, so a refused change leaves the file as it was.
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
    // The result is in the handle, which the caller must close; this call is for the note and the
    // fault hook.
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
    // Writes at the handle's current position. A short write counts as a failure, and only a whole
    // one is flushed.
    bool ok = WriteFile(file, bytes, size, &written, nullptr) && written == size && FlushFileBuffers(file);
    return AfterChange(ok);
}

bool BeginRegistryChange(const WCHAR *what)
{
    return Noted(BeforeChange(), what);
}

bool EndRegistryChange(LONG status, const WCHAR *what)
{
    // Registry functions return their status instead of setting the last error, where Noted looks
    // for it.
    SetLastError(static_cast<DWORD>(status));
    return Noted(AfterChange(status == ERROR_SUCCESS), what);
}

bool ChangeByProgram()
{
    return BeforeChange() && AfterChange(true);
}
