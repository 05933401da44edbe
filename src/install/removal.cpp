#include "install/removal.h"
#include <stdint.h>
#include "checks/install_paths.h"
#include "checks/marker.h"
#include "checks/package.h"
#include "common/changes.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/progress_log.h"
#include "common/security.h"
#include "common/state.h"
#include "install/backup.h"
#include "install/journal.h"
#include "install/obstacles.h"
#include "install/report.h"
#include "install/transaction.h"
#include "install/tree.h"
#include "install/undo.h"
#include "install/uninstall_key.h"

// A removal runs on the backup's journal, in place: it records that it has
// begun, then each change it undoes, so that a removal cut short is finished
// by the next start from where it stopped. It first moves whatever someone
// added inside the folders the installation made out of their way, then
// undoes the changes last first, leaving the package's files alone, and the
// marker and the entry in "Programs and Features" last of all: until the
// removal is complete the translation reads as installed, and can be removed
// from "Programs and Features" again. The backup goes once every change is
// undone, its journal last but one.

namespace {

// Whether the file at `path`, listed as `listed`, is no longer as the
// installation left it: someone's edit, to be kept. A file that cannot be
// read is kept too: nothing is deleted on a guess.
bool Edited(const Listed &listed, const WCHAR *path)
{
    uint64_t size = 0;
    uint32_t crc = 0;
    return listed.measured && (!MeasureFile(path, &size, &crc) || size != listed.size || crc != listed.crc);
}

// Moves the entry `name` of the target, someone's own, to the same place
// below the folder for added files, making the folders on the way: within
// the update's transaction `tx`, where there is one, so that its undo puts
// them back.
bool KeepAdded(const WCHAR *name, Transaction *tx)
{
    WCHAR from[kWalkPathChars], to[kWalkPathChars], folder[kWalkPathChars];
    if (!ComposeInstallPath<InstallPath::TargetEntry>(from, name) ||
        !ComposeInstallPath<InstallPath::AddedFilesFolder>(folder) || !ComposePath(to, L"%s\\%s", folder, name))
        return false;
    auto makeFolder = [tx](const WCHAR *path) {
        const WCHAR *below = PathBelow(path, TargetDir);
        return IsFolderAt(path) || (tx ? below && tx->MakeAsideFolder(below) : ChangeCreateFolder(path));
    };
    if (!makeFolder(folder))
        return false;
    for (WCHAR *slash = wcschr(to + wcslen(folder) + 1, L'\\'); slash; slash = wcschr(slash + 1, L'\\')) {
        *slash = 0;
        bool made = makeFolder(to);
        *slash = L'\\';
        if (!made)
            return false;
    }
    // Something of that name kept by an earlier removal stays too: this one
    // gets a number, before its extension.
    unsigned number = 1;
    while (ExistsAt(to)) {
        if (++number == 1000 || !AsidePath(name, number, to))
            return false;
    }
    return tx ? tx->MoveAside(name, number, to) : ChangeMove(from, to);
}

// Whether the target's file `name` is an original put back already: the
// change that replaced it is undone, or its original no longer in the
// backup. Unlike the file the installation left there, it is nobody's edit.
bool IsPutBack(const Journal &journal, const WCHAR *name)
{
    for (size_t i = 0; i < journal.Changes(); i++) {
        const JournalRecord &r = journal.Change(i);
        WCHAR original[kPathChars];
        if (r.kind == JournalKind::Replaced && !_wcsicmp(r.arg, name) &&
            (r.undone || !OriginalPath(r.number, JournalPlace::Backup, original) || !ExistsAt(original)))
            return true;
    }
    return false;
}

// Whether the target's file `name` at `path`, which the list holds as
// `listed`, is someone's edit, to be kept.
bool IsEdit(const Journal &journal, const Listed &listed, const WCHAR *name, const WCHAR *path)
{
    return Edited(listed, path) && !IsPutBack(journal, name);
}

// Moves out of the installation's folder `name` everything in it that the
// list does not hold, and every file in it that someone changed; `moved`
// tells whether anything was.
bool KeepAddedBelow(const Journal &journal, const CreatedList &list, const WCHAR *name, Transaction *tx, bool *moved)
{
    WCHAR folder[kWalkPathChars];
    if (!ComposeInstallPath<InstallPath::TargetEntry>(folder, name))
        return false;
    return ForEachEntry(folder, [&](const WIN32_FIND_DATAW &entry, const WCHAR *) {
        WCHAR child[kWalkPathChars], listed[kWalkPathChars];
        bool isFolder = IsFolder(entry.dwFileAttributes) && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
        if (!ComposePath(child, L"%s\\%s", name, entry.cFileName) ||
            !ComposePath(listed, isFolder ? L"%s\\" : L"%s", child))
            return false;
        const Listed *ours = list.Find(listed);
        WCHAR path[kWalkPathChars];
        if (ours &&
            (isFolder || !ComposePath(path, L"%s\\%s", folder, entry.cFileName) || !IsEdit(journal, *ours, child, path)))
            return !isFolder || KeepAddedBelow(journal, list, child, tx, moved);
        *moved = true;
        return KeepAdded(child, tx);
    });
}

// What a number after a name kept aside may add: " (999)".
constexpr size_t kNumberChars = 6;

// Whether the target's entry `name`, and everything below it when it is a
// folder (not a link), would fit a path once kept aside, below the folder
// for added files; the first that would not in `found`.
bool FitsAside(const WCHAR *name, WCHAR (&found)[kWalkPathChars])
{
    WCHAR folder[kWalkPathChars], to[kWalkPathChars], target[kWalkPathChars];
    if (!ComposeInstallPath<InstallPath::AddedFilesFolder>(folder) || !ComposePath(to, L"%s\\%s", folder, name) ||
        wcslen(to) + kNumberChars >= MAX_PATH) {
        ComposePath(found, L"%s", name);
        return false;
    }
    if (!ComposeInstallPath<InstallPath::TargetEntry>(target, name) || KindAt(target) != Kind::Folder)
        return true;
    bool fits = true;
    ForEachEntry(target, [&](const WIN32_FIND_DATAW &entry, const WCHAR *) {
        WCHAR child[kWalkPathChars];
        if (!ComposePath(child, L"%s\\%s", name, entry.cFileName)) {
            ComposePath(found, L"%s", name);
            fits = false;
        } else {
            fits = FitsAside(child, found);
        }
        return fits;
    });
    return fits;
}

// Whether all that the removal might keep aside would fit there: whatever
// is in the folders the installation made and every file it wrote, edited
// or not, as nothing tells the edits apart before the removal reads them.
// False, with the obstacle, when something would not.
bool AllFitAside(const Journal &journal, Obstacle *obstacle)
{
    for (size_t i = 0; i < journal.Changes(); i++) {
        const JournalRecord &r = journal.Change(i);
        if (r.undone || !r.Info().NamesTarget() || FitsAside(r.arg, obstacle->path))
            continue;
        obstacle->kind = Obstacle::TooLongAside;
        return false;
    }
    return true;
}

} // namespace

bool KeepAddedFiles(const Journal &journal, Transaction *tx, bool *moved)
{
    // Loaded when there is something to look at: the list goes once every
    // change is undone, before the journal.
    CreatedList list;
    bool loaded = false;
    for (size_t i = 0; i < journal.Changes(); i++) {
        const JournalRecord &r = journal.Change(i);
        WCHAR target[kWalkPathChars];
        WCHAR original[kPathChars];
        if (r.undone || !r.Info().NamesTarget() || !ComposeInstallPath<InstallPath::TargetEntry>(target, r.arg))
            continue;
        Kind there = KindAt(target);
        if (there != Kind::Folder && there != Kind::File)
            continue;
        // An original no longer in the backup has been put back already (by
        // a removal cut short before it could note so): what is there is the
        // user's own again.
        if (r.Info().keepsOriginal && (!OriginalPath(r.number, JournalPlace::Backup, original) || !ExistsAt(original)))
            continue;
        if (!loaded && !(loaded = list.Load()))
            return false;
        // A file the installation wrote and someone changed since goes
        // aside like an added one; the undo then finds its place empty.
        const Listed *ours = there == Kind::File ? list.Find(r.arg) : nullptr;
        if (ours && IsEdit(journal, *ours, r.arg, target)) {
            *moved = true;
            if (!KeepAdded(r.arg, tx))
                return false;
        }
        if (there == Kind::Folder && !KeepAddedBelow(journal, list, r.arg, tx, moved))
            return false;
    }
    return true;
}

namespace {

// Undoes what is left, and stops at the first change that cannot be undone.
bool UndoInstallation(Journal &journal, size_t *stoppedAt)
{
    return ForEachLeft(journal, [&](size_t i) {
        *stoppedAt = i;
        return UndoChange(journal.Change(i), JournalPlace::Backup) && journal.NoteUndone(i);
    });
}

// Notes in `report` every change not undone, in the removal's order.
void NoteLeft(const Journal &journal, UndoReport &report)
{
    report.notRestoredCount = 0;
    ForEachLeft(journal, [&](size_t i) {
        report.NoteNotRestored(journal.Change(i));
        return true;
    });
}

// With every change undone, the backup goes: the list of what was created,
// the journal, and then what RemoveBackupRemnant takes.
bool RemoveBackup(Journal &journal)
{
    WCHAR list[kPathChars], path[kPathChars];
    if (!ComposeInstallPath<InstallPath::BackupEntry>(list, kCreatedListName) ||
        !ComposeInstallPath<InstallPath::BackupEntry>(path, kJournalName))
        return false;
    journal.Close();
    if ((ExistsAt(list) && !ChangeDeleteFile(list)) || !ChangeDeleteFile(path))
        return false;
    RemoveBackupRemnant();
    return true;
}

// The removal of the installation the backup's journal lists, begun already.
class Removal {
public:
    // Opens and reads the backup's journal, which this copy then holds.
    bool Open()
    {
        bool missing = false;
        return journal_.Open(&missing, JournalPlace::Backup) && journal_.Read() && !journal_.Damaged() &&
               journal_.Committed();
    }
    Journal &TheJournal() { return journal_; }

    // Goes on with the removal from where it stands. Only the change in
    // flight when it was cut short may have its original back in place
    // already; any other original missing stops it before it goes on, as
    // that file would stay translated for good.
    bool Finish(bool *moved)
    {
        if (!FindMissingOriginal(journal_, InFlight(journal_), &missing_) && KeepAddedFiles(journal_, nullptr, moved) &&
            UndoInstallation(journal_, &stoppedAt_) && RemoveBackup(journal_))
            return true;
        NoteLeft(journal_, report_);
        report_.error = lastFailure_.error;
        if (!ComposeInstallPath<InstallPath::BackupFolder>(report_.keptFolder))
            report_.keptFolder[0] = 0;
        return false;
    }
    const UndoReport &Report() const { return report_; }
    const FailedChange &LastFailure() const { return lastFailure_; }
    const MissingOriginal &Missing() const { return missing_; }

    // Why the removal stopped, where that can be told: what now stands
    // where the change it could not undo made something, or the cause its
    // last failed change shows. A missing right is told by the report.
    void ReportCause() const
    {
        Obstacle o;
        WCHAR target[kWalkPathChars];
        if (stoppedAt_ < journal_.Changes()) {
            const JournalRecord &r = journal_.Change(stoppedAt_);
            if (r.Info().NamesTarget() && ComposeInstallPath<InstallPath::TargetEntry>(target, r.arg) &&
                !IsOfItsKind(r, target)) {
                o.kind = Obstacle::Replaced;
                if (ComposePath(o.path, L"%s", r.arg))
                    ReportObstacle(o, Advice::StartAgain);
                return;
            }
        }
        // The next start finishes the removal: that is what the user does.
        if (ObstacleFromError(lastFailure_.error, lastFailure_.path, &o) && o.kind != Obstacle::NoRights)
            ReportObstacle(o, Advice::StartAgain);
    }

private:
    size_t stoppedAt_ = SIZE_MAX;
    MissingOriginal missing_;
    FailedChange lastFailure_;
    ChangeFailures failures_{&lastFailure_};
    UndoReport report_;
    Journal journal_;
};

// Names an original missing from the backup, if `missing` holds one.
void ReportMissing(const MissingOriginal &missing)
{
    WCHAR line[kWalkPathChars + kPathChars + 96];
    if (missing.path[0] && ComposePath(line, MSG_ORIGINAL_MISSING(L"%s", L"%s"), missing.name, missing.path))
        AppendLine(line);
}

// How many files (and links) lie in `folder` and the folders below it.
unsigned CountFiles(const WCHAR *folder)
{
    unsigned count = 0;
    ForEachEntry(folder, [&](const WIN32_FIND_DATAW &entry, const WCHAR *child) {
        bool isFolder = IsFolder(entry.dwFileAttributes) && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
        count += isFolder ? CountFiles(child) : 1;
        return true;
    });
    return count;
}

// Names the folder for added and edited files, with how many it holds, when
// something was moved there now, or, `before`, by the part of the removal
// that was cut short: whatever is in it.
void ReportMoved(bool moved, bool before = false)
{
    WCHAR folder[kWalkPathChars], line[kWalkPathChars + 160], count[16];
    if (!ComposeInstallPath<InstallPath::AddedFilesFolder>(folder) || !(moved || (before && IsFolderAt(folder))))
        return;
    wsprintfW(count, L"%u", CountFiles(folder));
    if (ComposePath(line, MSG_ADDED_FILES_MOVED(L"%s", L"%s"), count, folder))
        AppendLine(line);
}

} // namespace

// Sibelius's own uninstaller knows nothing of the backup and leaves it: a
// backup in a folder without Sibelius.exe is all that is left of the
// translation.
static bool SibeliusGone()
{
    WCHAR program[kPathChars], backup[kPathChars];
    return ComposeInstallPath<InstallPath::ManagedFile>(program, kTargetProgram) &&
           ComposeInstallPath<InstallPath::BackupFolder>(backup) && !ExistsAt(program) && IsFolderAt(backup);
}

// Takes what is left of the translation once Sibelius 6 is gone: the entry
// in "Programs and Features" first, so that no entry points at a backup
// that is gone, then the backup. Its setup.exe goes last, as after a
// removal, once it no longer runs.
static bool RemoveLeftovers()
{
    WCHAR backup[kPathChars];
    if (!ComposeInstallPath<InstallPath::BackupFolder>(backup))
        return false;
    for (EntryScope scope : kEntryScopes) {
        if (!DeleteUninstallKey(scope))
            return false;
    }
    bool cleared = ForEachEntry(backup, [&](const WIN32_FIND_DATAW &entry, const WCHAR *child) {
        return !wcscmp(entry.cFileName, kSetupCopyName) || ClearEntry(child);
    });
    if (cleared)
        RemoveBackupRemnant();
    return cleared;
}

// With an administrator's rights, the removal acts on nothing in a backup
// that others could have changed: its setup.exe (which "Programs and
// Features" starts), its journal (which says what goes where), the folder
// (where a DLL could be planted beside that setup.exe). Where Windows cannot
// tell whether this process is elevated, it is taken to be. The first part
// in doubt goes in `path`.
static bool FindUnsafeBackupPart(WCHAR (&path)[kPathChars])
{
    bool elevated = true;
    if (ReadElevation(&elevated) && !elevated)
        return false;
    const WCHAR *const parts[] = {nullptr, kSetupCopyName, kJournalName};
    for (const WCHAR *part : parts) {
        bool others = true;
        if (!(part ? ComposeInstallPath<InstallPath::BackupEntry>(path, part)
                   : ComposeInstallPath<InstallPath::BackupFolder>(path)))
            return true;
        if (ExistsAt(path) && (!ReadOthersMayWrite(path, &others) || others))
            return true;
    }
    return false;
}

namespace {

// Opens and reads the backup's journal of a complete installation, not
// being removed; this copy then holds it.
bool OpenBackupJournal(Journal &journal)
{
    bool missing = false;
    return journal.Open(&missing, JournalPlace::Backup) && journal.Read() && !journal.Damaged() &&
           journal.Committed() && !journal.Removing();
}

// Takes away, within `tx`, what the older translation's changes made, in the
// removal's order: its files set aside, its folders (empty by now) removed,
// the originals of Sibelius moved back. The entry stays for the new one.
bool SetOlderAside(Transaction &tx, const Journal &older)
{
    return ForEachLeft(older, [&](size_t i) {
        const JournalRecord &r = older.Change(i);
        WCHAR target[kWalkPathChars];
        if (RemovalPassOf(r) == RemovalPass::Entry)
            return true;
        if (!ComposeInstallPath<InstallPath::TargetEntry>(target, r.arg))
            return false;
        // Nothing there: a file someone changed, kept aside already.
        Kind there = KindAt(target);
        switch (r.Info().undo) {
        case JournalUndo::RemoveFolder:
            return there == Kind::Nothing || tx.RemoveFolder(r.arg);
        case JournalUndo::DeleteFile:
            return there == Kind::Nothing || tx.SetAside(r.arg);
        case JournalUndo::PutBack:
            return (there == Kind::Nothing || tx.SetAside(r.arg)) && tx.PutOriginalBack(r.arg, r.number);
        default:
            return true;
        }
    });
}

// The scope of the entry the installation in the backup made, if it made one.
void FindEntryScope(const Journal &journal, EntryScope *entry)
{
    for (size_t i = 0; i < journal.Changes(); i++) {
        const JournalRecord &r = journal.Change(i);
        if (r.Info().arg == JournalArg::EntryScope)
            EntryScopeFromArg(r.arg, entry);
    }
}

} // namespace

bool TakeOlderTranslationAway(Transaction &tx, Journal &older, EntryScope *entry, Obstacle *obstacle)
{
    BeginStep(MSG_SET_ASIDE);
    MissingOriginal missing;
    bool opened = OpenBackupJournal(older);
    bool stopped = opened && (FindMissingOriginal(older, SIZE_MAX, &missing) ||
                              FindRemovalObstacle(older, obstacle) || !AllFitAside(older, obstacle) ||
                              FindInstallObstacle(obstacle, entry));
    if (opened)
        FindEntryScope(older, entry);
    bool moved = false;
    bool ok = opened && !stopped && tx.Begin(true) && KeepAddedFiles(older, &tx, &moved) && SetOlderAside(tx, older);
    AppendLine(ok ? StepOk : StepFailed);
    ReportMissing(missing);
    if (ok)
        ReportMoved(moved);
    else if (obstacle->kind != Obstacle::None)
        ReportObstacle(*obstacle, Advice::PressUpdate);
    else if (!missing.path[0])
        ReportCauseOfFailure(tx.LastFailure(), Advice::PressUpdate);
    return ok;
}

RemovalCheck CheckRemovable()
{
    WCHAR marker[kPathChars];
    BeginStep(MSG_CHECK_INSTALLED);
    WCHAR folder[kPathChars];
    // Whatever is installed, nothing of it can go without these rights; the
    // journal that cannot be opened then is not a missing one.
    Obstacle obstacle;
    if (FindRemovalRightsObstacle(&obstacle)) {
        AppendLine(StepFailed);
        ReportObstacle(obstacle, Advice::PressRemove);
        return RemovalCheck::NoRights;
    }
    WCHAR unsafe[kPathChars], line[kPathChars + 128];
    if (FindUnsafeBackupPart(unsafe)) {
        AppendLine(StepFailed);
        wsprintfW(line, MSG_BACKUP_UNSAFE(L"%s"), unsafe);
        AppendLine(line);
        return RemovalCheck::Unsafe;
    }
    if (SibeliusGone() && ComposeInstallPath<InstallPath::TargetFolder>(folder)) {
        AppendLine(StepOk);
        wsprintfW(line, MSG_SIBELIUS_GONE(L"%s"), folder);
        AppendLine(line);
        return RemovalCheck::Ready;
    }
    if (!ComposeInstallPath<InstallPath::Marker>(marker, kInstallMarkerName) || !ExistsAt(marker)) {
        AppendLine(StepFailed);
        AppendLine(MSG_NOT_INSTALLED);
        return RemovalCheck::NotInstalled;
    }
    ClearOwnAttributes();
    MissingOriginal missing;
    if (!HasUsableBackup(&missing)) {
        AppendLine(StepFailed);
        ReportMissing(missing);
        AppendLine(MSG_NO_BACKUP);
        return RemovalCheck::NoBackup;
    }
    AppendLine(StepOk);
    return RemovalCheck::Ready;
}

RemovalResult RunRemoval()
{
    BeginStep(MSG_REMOVE);
    if (SibeliusGone()) {
        bool removed = RemoveLeftovers();
        AppendLine(removed ? StepOk : StepFailed);
        AppendLine(L"");
        AppendLine(removed ? MSG_REMOVED : MSG_REMOVAL_FAILED);
        return removed ? RemovalResult::Removed : RemovalResult::Incomplete;
    }
    Removal removal;
    Obstacle obstacle;
    MissingOriginal missing;
    bool began = false, moved = false;
    bool ok = removal.Open() && !FindMissingOriginal(removal.TheJournal(), SIZE_MAX, &missing) &&
              !FindRemovalObstacle(removal.TheJournal(), &obstacle) && AllFitAside(removal.TheJournal(), &obstacle) &&
              (began = removal.TheJournal().BeginRemoval()) && removal.Finish(&moved);
    AppendLine(ok ? StepOk : StepFailed);
    ReportMissing(missing);
    ReportMissing(removal.Missing());
    ReportMoved(moved);
    if (ok) {
        AppendRemovedSummary();
        return RemovalResult::Removed;
    }
    bool inUse = false;
    if (!began) {
        if (obstacle.kind != Obstacle::None)
            ReportObstacle(obstacle, Advice::PressRemove);
        else if (!missing.path[0])
            ReportCauseOfFailure(removal.LastFailure(), Advice::PressRemove);
        inUse = obstacle.InUseByAnother() ||
                (obstacle.kind == Obstacle::None && !missing.path[0] && FailedOnFileInUse(removal.LastFailure()));
    } else {
        ReportNotRestored(removal.Report());
        removal.ReportCause();
    }
    AppendLine(L"");
    AppendLine(MSG_REMOVAL_FAILED);
    if (began)
        return RemovalResult::Incomplete;
    AppendLine(MSG_UNCHANGED);
    return inUse ? RemovalResult::FileInUse : RemovalResult::NothingChanged;
}

void AppendRemovedSummary()
{
    AppendLine(L"");
    AppendLine(MSG_REMOVED);
    AppendLine(MSG_RESTORED);
}

RemovalRecovery RecoverInterruptedRemoval()
{
    WCHAR backup[kPathChars], journal[kPathChars];
    if (!ComposeInstallPath<InstallPath::BackupFolder>(backup) ||
        !ComposeInstallPath<InstallPath::BackupEntry>(journal, kJournalName) || !ExistsAt(backup))
        return RemovalRecovery::None;
    // Without its journal the backup is what a complete removal left.
    if (!ExistsAt(journal)) {
        RemoveBackupRemnant();
        return RemovalRecovery::None;
    }
    ClearOwnAttributes();
    Removal removal;
    if (!removal.Open() || !removal.TheJournal().Removing())
        return RemovalRecovery::None;
    BeginStep(MSG_RESUME_REMOVAL);
    bool moved = false;
    bool ok = removal.Finish(&moved);
    AppendLine(ok ? StepOk : StepFailed);
    ReportMissing(removal.Missing());
    // The user hears where the added files are, whichever part moved them.
    ReportMoved(moved, true);
    if (!ok) {
        ReportNotRestored(removal.Report());
        removal.ReportCause();
    }
    return ok ? RemovalRecovery::Finished : RemovalRecovery::Stopped;
}

bool RemoveBackupRemnant()
{
    WCHAR backup[kPathChars], setup[kPathChars], journal[kPathChars], list[kPathChars];
    if (!ComposeInstallPath<InstallPath::BackupFolder>(backup) ||
        !ComposeInstallPath<InstallPath::BackupEntry>(setup, kSetupCopyName) ||
        !ComposeInstallPath<InstallPath::BackupEntry>(journal, kJournalName) ||
        !ComposeInstallPath<InstallPath::BackupEntry>(list, kCreatedListName))
        return false;
    if (!ExistsAt(backup))
        return true;
    // Only what a complete removal leaves: its copy of setup.exe and the
    // installation's scratch content. Anything else is not accounted for.
    if (ExistsAt(journal) || ExistsAt(list))
        return false;
    bool removed = true;
    ForEachEntry(backup, [&](const WIN32_FIND_DATAW &entry, const WCHAR *child) {
        if (!IsWorkScratch(entry.cFileName) || !ClearEntry(child))
            removed = false;
        return true;
    });
    // Its copy of setup.exe cannot go while it runs: the next start (or
    // the copy it handed over to, once it has ended) takes the rest.
    return removed && !ExistsAt(setup) && ChangeRemoveFolder(backup);
}
