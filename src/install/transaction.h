// The installation as one transaction. Everything Install changes in the
// target folder and in the package goes through a Transaction: new content is
// built in the work folder beside the target's files first, every replaced
// original is renamed into the work folder (never deleted) and every change is
// written to a journal, flushed, before it is made. Until the commit record is
// on disk, Rollback (or the next start, after a crash or a power cut) puts
// every original back; after it, only the clean-up is left.
#pragma once
#include <windows.h>
#include "common/handles.h"
#include "common/paths.h"

class FlushQueue;

class Transaction {
public:
    Transaction() = default;
    ~Transaction() = default;
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Creates the work folder and its journal in TargetDir. Fails when either
    // cannot be made, or an earlier installation's work folder is still there.
    bool Begin();
    bool Active() const { return journal_.IsValid(); }

    // A fresh path in the work folder, for content built before it is put in
    // place. Nothing is created there.
    bool NewWorkPath(WCHAR (&path)[kPathChars]);

    // Changes to the target, `name` relative to TargetDir:
    // a folder that did not exist;
    bool CreateFolder(const WCHAR *name);
    // a file that did not exist, copied from `source` (made durable through
    // `flush` when one is given, before the commit);
    bool AddFile(const WCHAR *name, const WCHAR *source, FlushQueue *flush = nullptr);
    // a file that did not exist, written by the caller right after this returns;
    bool WillAddFile(const WCHAR *name);
    // a file or folder that exists, replaced by `built` (in the work folder);
    // the original is kept in the work folder until the clean-up.
    bool Replace(const WCHAR *name, const WCHAR *built);

    // A new file in the package at the full path `path`, with the content of
    // `source`. Rolled back like the rest.
    bool AddPackageFile(const WCHAR *path, const WCHAR *source);

    // The point of no return: once the commit record is on disk, the
    // installation is complete. Then removes the work folder with the
    // originals; a clean-up left unfinished is finished at the next start.
    bool Commit();

    // Undoes every change in reverse order and removes the work folder. When
    // something cannot be put back, the work folder and its journal stay, so
    // that no original is lost and the next start tries again; NotRestored
    // then names what.
    bool Rollback();

private:
    bool Append(wchar_t op, const WCHAR *arg, unsigned number = 0);

    ObjectHandle journal_;
    unsigned nextNumber_ = 0;
};

// What the next start finds in the target folder.
enum class Unfinished {
    None,       // no work folder: nothing to do
    Changes,    // an installation ended before its commit: to be undone
    CleanUp,    // an installation ended after its commit: to be cleaned up
};
Unfinished FindUnfinishedInstall();

// Undoes an unfinished installation from its journal, or finishes its
// clean-up. On failure, writes a detail line for each thing not put back and
// one naming the folder where the originals are kept.
bool UndoUnfinishedInstall();
bool FinishUnfinishedInstall();

// After a rollback or an undo that failed: how many things could not be put
// back, their names (relative to TargetDir; full paths for package files; the
// first few only) and the folder where the originals are kept.
size_t NotRestoredCount();
const WCHAR *NotRestored(size_t i);
const WCHAR *KeptFolder();
