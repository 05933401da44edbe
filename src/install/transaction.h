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
#include "install/undo.h"

struct UninstallEntry;
struct TranslationVersion;
enum class EntryScope;

class Transaction {
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Creates the work folder and its journal in TargetDir. Fails when either
    // cannot be made, or an earlier installation's work folder is still there,
    // or its backup (unless `update`: then the backup is the installation
    // this one replaces, and must be there).
    bool Begin(bool update = false);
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

    // An update's changes, which take the older translation away (its
    // backup's journal numbers the originals there):
    // an entry moved into the work folder, deleted after the commit;
    bool SetAside(const WCHAR *name);
    // the older backup's original o<number> moved back to `name`;
    bool PutOriginalBack(const WCHAR *name, unsigned number);
    // an empty folder removed;
    bool RemoveFolder(const WCHAR *name);
    // a folder made in the folder for added files;
    bool MakeAsideFolder(const WCHAR *name);
    // someone's entry moved there, as `aside` (AsidePath with `number`).
    bool MoveAside(const WCHAR *name, unsigned number, const WCHAR *aside);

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
    // (the list of what was created, a copy of the installer, the record of
    // `version` when it is known) and then the commit record are on disk,
    // the installation is complete. Then the work folder with the originals
    // becomes the backup; a clean-up left unfinished is finished at the next
    // start. A commit record that cannot be made durable is taken back.
    bool Commit(const TranslationVersion &version);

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
    bool Append(JournalKind kind, const WCHAR *arg, unsigned number = 0);
    bool WillAddFile(const WCHAR *name);
    bool FillBackup(const TranslationVersion &version);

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

