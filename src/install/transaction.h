// The installation as one transaction. Everything Install changes in the
// target folder and in the package goes through a Transaction: new content is
// built in the work folder beside the target's files first, every replaced
// original is renamed into the work folder (never deleted) and every change is
// written to a journal, flushed, before it is made. Until the commit record is
// on disk, Rollback (or the next start, after a crash or a power cut) puts
// every original back; after it, only the clean-up is left.
#pragma once
#include <windows.h>
#include "common/flush_queue.h"
#include "common/handles.h"
#include "common/paths.h"

class Transaction {
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Creates the work folder and its journal in TargetDir. Fails when either
    // cannot be made, or an earlier installation's work folder is still there.
    bool Begin();
    bool Active() const { return active_; }

    // A fresh path in the work folder, for content built before it is put in
    // place. Nothing is created there.
    bool NewWorkPath(WCHAR (&path)[kPathChars]);

    // Changes to the target, `name` relative to TargetDir:
    // a folder that did not exist;
    bool CreateFolder(const WCHAR *name);
    // a file that did not exist, copied from `source`;
    bool AddFile(const WCHAR *name, const WCHAR *source);
    // a file that did not exist, written by the caller right after this returns;
    bool WillAddFile(const WCHAR *name);
    // a file or folder that exists, replaced by `built` (in the work folder);
    // the original is kept in the work folder until the clean-up. A file
    // must be on disk already; a folder is made durable by FlushFolder.
    bool Replace(const WCHAR *name, const WCHAR *built);

    // Makes every file below the folder `name` durable while the
    // installation goes on; it is on disk before the commit.
    bool FlushFolder(const WCHAR *name);
    // Waits until every file queued so far is on disk; false when one could
    // not be flushed.
    bool Flushed() { return flush_.Finish(); }

    // A new file in the package at the full path `path`, with the content of
    // `source`. Rolled back like the rest.
    bool AddPackageFile(const WCHAR *path, const WCHAR *source);

    // The point of no return: once every new file and then the commit record
    // are on disk, the installation is complete. Then removes the work folder with the
    // originals; a clean-up left unfinished is finished at the next start.
    bool Commit();

    // Undoes every change in reverse order and removes the work folder. When
    // something cannot be put back, the work folder and its journal stay, so
    // that no original is lost and the next start tries again; NotRestored
    // then names what.
    bool Rollback();

    // Ends a transaction that has changed nothing yet but its own work
    // folder, which goes. False, the transaction still active, when it had
    // changed more or the work folder could not be removed.
    bool Discard();

private:
    bool Append(wchar_t op, const WCHAR *arg, unsigned number = 0);

    ObjectHandle journal_;
    bool active_ = false;
    unsigned nextNumber_ = 0, records_ = 0;
    // New files on their way to the disk while the installation goes on.
    FlushQueue flush_;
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
