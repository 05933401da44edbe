// The installation as one transaction. Everything Install changes in the
// target folder and the registry goes through a Transaction (the package is
// only read): new content is
// built in the work folder beside the target's files first, every replaced
// original is renamed into the work folder (never deleted) and every change is
// written to a journal, flushed, before it is made. Until the commit record is
// on disk, Rollback (or the next start, after a crash or a power cut) puts
// every original back; after it, only the clean-up is left: the work folder
// becomes the installation's backup (install/backup.h).
#pragma once
#include <windows.h>
#include "common/changes.h"
#include "common/flush_queue.h"
#include "common/handles.h"
#include "common/paths.h"
#include "install/journal.h"

struct UninstallEntry;
enum class EntryScope;

// What a rollback, an undo or a clean-up could not do, for the log; its
// owner keeps the one of its last.
struct UndoReport {
    // The journal does not account for the work folder: nothing was touched.
    bool journalDamaged = false;
    // The changes not undone, last first (names relative to TargetDir; full
    // paths for package files; the first few only), and how many there are.
    size_t notRestoredCount = 0;
    const WCHAR *NotRestored(size_t i) const;
    void NoteNotRestored(const JournalRecord &r);
    // The first thing a clean-up could not remove, and why.
    WCHAR notRemoved[kWalkPathChars] = {};
    // The system's error where a change failed (access denied asks for rights).
    DWORD error = 0;
    // Where the originals are kept.
    WCHAR keptFolder[kPathChars] = {};

    static constexpr size_t kNames = 16;
    WCHAR names[kNames][kWalkPathChars] = {};
};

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
    // Whether a change was recorded: before that there is nothing to undo,
    // only the work folder to remove.
    bool Changed() const { return records_ > 0; }

    // A fresh path in the work folder, for content built before it is put in
    // place. Nothing is created there.
    bool NewWorkPath(WCHAR (&path)[kPathChars]);

    // Changes to the target, `name` relative to TargetDir:
    // a folder that did not exist;
    bool CreateFolder(const WCHAR *name);
    // a file that did not exist, copied from `source`;
    bool AddFile(const WCHAR *name, const WCHAR *source);
    // a file that did not exist, with the content `bytes`, on disk before
    // this returns;
    bool AddFile(const WCHAR *name, const void *bytes, DWORD size);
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


    // The installation's entry in "Programs and Features", in `scope`,
    // written over one of that name that is there already.
    bool AddUninstallKey(EntryScope scope, const UninstallEntry &entry);

    // The point of no return: once every new file, what the backup receives
    // (the list of what was created, a copy of the installer) and then the
    // commit record are on disk, the installation is complete. Then the work
    // folder with the originals becomes the backup; a clean-up left
    // unfinished is finished at the next start. A commit record that cannot
    // be made durable is taken back.
    bool Commit();

    // Undoes the changes, last first, and removes the work folder. It stops
    // at the first change that cannot be undone: the work folder and its
    // journal stay, so that no original is lost and the next start goes on
    // from there; Report() then tells what.
    bool Rollback();

    // Ends a transaction that has changed nothing yet but its own work
    // folder, which goes; one not begun, or ended, ends at once. False, the
    // transaction still active, when it had changed more or the work folder
    // could not be removed; Report() then tells what was left.
    bool Discard();

    // The last change made for the transaction that failed, by a step or by
    // the rollback; the rollback starts afresh.
    const FailedChange &LastFailure() const { return lastFailure_; }
    // What the last rollback could not do.
    const UndoReport &Report() const { return report_; }

private:
    bool Append(wchar_t op, const WCHAR *arg, unsigned number = 0);
    bool WillAddFile(const WCHAR *name);
    bool FillBackup();

    FailedChange lastFailure_;
    ChangeFailures failures_{&lastFailure_};
    UndoReport report_;
    Journal journal_;
    bool active_ = false;
    // A commit record that could neither be made durable nor taken back:
    // whether the installation is complete is for the next start to read.
    bool undecided_ = false;
    unsigned nextNumber_ = 0, records_ = 0;
    // New files on their way to the disk while the installation goes on.
    FlushQueue flush_;
};

// Takes a file or folder of the installer's own away, read-only or not.
bool ClearEntry(const WCHAR *path);

// Whether `name` is one of the installer's own scratch entries in the work
// folder (and so in the backup): content built there and never put in place,
// or what the backup receives before the commit.
bool IsWorkScratch(const WCHAR *name);

// Undoes one change, from whatever state an earlier attempt left, with the
// originals in the work folder or, `inBackup`, in the backup. What stands at a
// path and is not of the kind the change made there is not the installer's:
// it is left alone.
bool UndoChange(const JournalRecord &r, bool inBackup);

// What stands at a path, as far as an undo is concerned.
enum class Kind { Nothing, File, Folder, Link, Unknown };
Kind KindAt(const WCHAR *path);

// An installation that the installer did not see to its end: found in the
// target folder at start-up, its journal held until it is undone or cleaned up.
class UnfinishedInstall {
public:
    UnfinishedInstall();
    ~UnfinishedInstall();
    UnfinishedInstall(const UnfinishedInstall &) = delete;
    UnfinishedInstall &operator=(const UnfinishedInstall &) = delete;

    enum Kind {
        None,       // no work folder: nothing to do
        Changes,    // ended before its commit, or its journal cannot be trusted: to be undone
        CleanUp,    // ended after its commit: its work folder to become the backup
    };
    // Looks at the target folder and reads the journal, if there is one.
    Kind Find();

    // Undoes what the journal lists and is not undone yet, or finishes the
    // clean-up, renaming the work folder to the backup. On failure Report()
    // tells what is left and where.
    bool Undo();
    bool FinishCleanUp();
    const UndoReport &Report() const { return report_; }

private:
    FailedChange lastFailure_;
    ChangeFailures failures_{&lastFailure_};
    UndoReport report_;
    Journal journal_;
    // The journal was read; otherwise there was none, in an empty work
    // folder or not, or it could not be opened (error_).
    bool read_ = false, empty_ = false;
    DWORD error_ = 0;
};
