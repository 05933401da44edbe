// Removing the translation: the installation's journal undone from its
// backup, last change first, and then the marker, the entry in "Programs and
// Features" and the backup itself gone. A removal cut short is finished at
// the next start.
#pragma once
#include <windows.h>

// How a removal's start-up check ended.
enum class RemovalCheck {
    Ready,         // installed, with a backup that can give Sibelius 6 back
    NotInstalled,  // no marker: nothing to remove
    NoBackup,      // installed, but no usable backup: nothing can be removed
    NoRights,      // this account may not change what the removal changes
    Unsafe,        // run elevated, with a backup that others could have changed
};

// "Проверяю установленный перевод..." and its verdict in the log. Sibelius 6
// itself gone from its folder (uninstalled), the translation's backup left
// behind, reads as Ready: the removal then takes the backup and the entry in
// "Programs and Features", and puts nothing back.
RemovalCheck CheckRemovable();

// How a removal ended, for the window and for the unattended mode's exit code.
enum class RemovalResult {
    Removed,         // Sibelius 6 is as it was before the installation
    NothingChanged,  // stopped before the first change (no rights, a file of another kind)
    FileInUse,       // the same, stopped by a file another program holds
    Incomplete,      // stopped part-way; the next start finishes it
};

// The removal itself, after the same checks before the first change as
// Install's. Written to the log as it goes.
RemovalResult RunRemoval();

// The start-up step that finishes a removal cut short, and takes away what a
// complete one left. Writes nothing when there is none.
enum class RemovalRecovery {
    None,      // no removal was cut short
    Finished,  // one was, and is complete now
    Stopped,   // one was, and could not be finished
};
RemovalRecovery RecoverInterruptedRemoval();

class Journal;
class Transaction;
struct Obstacle;
enum class EntryScope;

// The first step of an update: the older translation, which the backup's
// journal `older` lists, taken away within the update's transaction `tx`
// (begun here), as a removal takes it but for the entry in "Programs and
// Features", which the new one takes over in its scope (`entry`). Someone's
// added and edited files are kept aside as a removal keeps them, the
// originals of Sibelius come back from the backup, and the older
// translation's files go into the work folder, to be deleted once the update
// is complete. Everything that would stop the update is looked for before
// the first change, Install's obstacles among them: what stopped it goes in
// `obstacle`. Written to the log as its step.
bool TakeOlderTranslationAway(Transaction &tx, Journal &older, EntryScope *entry, Obstacle *obstacle);

// Moves out of the installation's folders what someone added in them, and
// the files it wrote that someone changed since, to the folder for added
// files (within `tx`, where there is one); `moved` tells whether anything
// was.
bool KeepAddedFiles(const Journal &journal, Transaction *tx, bool *moved);

// The summary of a complete removal, after an empty line.
void AppendRemovedSummary();

// Removes what is left of a backup whose removal is complete: its copy of
// setup.exe, which cannot go while that copy runs, and the folder. What
// cannot go now is left for the next start. True when nothing is left.
bool RemoveBackupRemnant();
