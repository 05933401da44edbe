// Undoing the installation's changes: one change undone from whatever state
// an earlier attempt left, the undo of an installation that did not reach
// its commit, the report of what could not be put back, and the order in
// which a removal undoes a complete installation.
#pragma once
#include <windows.h>
#include "common/changes.h"
#include "common/paths.h"
#include "install/journal.h"

// What stands at a path, as far as an undo is concerned.
enum class Kind { Nothing, File, Folder, Link, Unknown };
Kind KindAt(const WCHAR *path);

// Takes a file or folder of the installer's own away, read-only or not.
bool ClearEntry(const WCHAR *path);

// Whether `name` is one of the installer's own scratch entries in the work
// folder (and so in the backup): content built there and never put in place,
// or what the backup receives before the commit.
bool IsWorkScratch(const WCHAR *name);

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
    // The first thing a clean-up could not remove or rename, and why.
    WCHAR firstLeft[kWalkPathChars] = {};
    // The system's error where a change failed (access denied asks for rights).
    DWORD error = 0;
    // Where the originals are kept.
    WCHAR keptFolder[kPathChars] = {};

    static constexpr size_t kNames = 16;
    WCHAR names[kNames][kWalkPathChars] = {};
};

// What an undo or a clean-up notes as it goes: the report its owner keeps,
// and the last of its changes that failed.
struct UndoNotes {
    UndoReport &report;
    FailedChange &failure;
};

// Starts a new report; the originals are kept in the work folder.
void NewReport(UndoNotes notes);
// The first thing that could not be removed or renamed, and why.
void NoteFirstLeft(UndoNotes notes);

// Undoes one change, from whatever state an earlier attempt left, with the
// originals where the journal in `place` keeps them. What stands at a path
// and is not of the kind the change made there is not the installer's: it is
// left alone.
bool UndoChange(const JournalRecord &r, JournalPlace place);

// Undoes the changes the work folder's journal lists that are not undone
// yet, last first, and stops at the first that cannot be undone; then, with
// every change undone, removes the work folder.
bool UndoChanges(Journal &journal, UndoNotes notes);

// The work folder of a complete installation becomes its backup. An
// update's first takes away what it set aside and the older backup.
bool KeepAsBackup(Journal &journal, UndoNotes notes);

// Where someone's entry `name` of the target is kept aside, below the folder
// for added files, as the `number`-th of that name: the first as it is, the
// others with " (number)" before the extension.
bool AsidePath(const WCHAR *name, unsigned number, WCHAR (&path)[kWalkPathChars]);

// The pass of a removal in which the change `r` is undone: the marker, a
// file added, has a pass of its own after the other changes.
RemovalPass RemovalPassOf(const JournalRecord &r);

// Calls visit(i) for each change the backup's journal lists and is not undone
// yet, in the removal's order (the passes in the order RemovalPass names
// them, each last first; the package's files never), until visit returns
// false; false then.
template <class Visit>
bool ForEachLeft(const Journal &journal, Visit visit)
{
    static const RemovalPass passes[] = {RemovalPass::Changes, RemovalPass::Marker, RemovalPass::Entry};
    for (RemovalPass pass : passes) {
        for (size_t i = journal.Changes(); i-- > 0;) {
            const JournalRecord &r = journal.Change(i);
            if (!r.undone && RemovalPassOf(r) == pass && !visit(i))
                return false;
        }
    }
    return true;
}

// The change a removal cut short was making: the first of those left, in
// the removal's order; SIZE_MAX when none is left.
size_t InFlight(const Journal &journal);
