// Every change Install makes to the file system goes through these, so that a
// test build (SIBRU_FAULTS, common/faults.h) can end the process, or fail the
// call, at the N-th change: that is how the installation is shown to survive
// an interruption or an error at any point. The program as shipped has no
// such build in it.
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
