#include "install/removal.h"
#include <stdlib.h>
#include "checks/install_paths.h"
#include "checks/marker.h"
#include "checks/package.h"
#include "common/changes.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/progress_log.h"
#include "common/security.h"
#include "install/backup.h"
#include "install/journal.h"
#include "install/obstacles.h"
#include "install/report.h"
#include "install/transaction.h"
#include "install/tree.h"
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

int CompareNames(const void *a, const void *b)
{
    return _wcsicmp(*static_cast<const WCHAR *const *>(a), *static_cast<const WCHAR *const *>(b));
}

// The list of what the installation created, sorted for lookups.
class CreatedList {
public:
    bool Load()
    {
        WCHAR path[kPathChars];
        size_t chars = 0;
        if (!ComposeInstallPath<InstallPath::BackupEntry>(path, kCreatedListName) ||
            !ReadCreatedList(path, text_, &chars) || !names_.Reset((chars / 2 + 1) * sizeof(WCHAR *)))
            return false;
        WCHAR *text = static_cast<WCHAR *>(text_.Get());
        const WCHAR **names = static_cast<const WCHAR **>(names_.Get());
        for (WCHAR *line = text; line < text + chars;) {
            WCHAR *end = wcschr(line, L'\r');
            if (!end)
                break;
            *end = 0;
            names[count_++] = line;
            line = end + 2;
        }
        qsort(names, count_, sizeof(*names), CompareNames);
        return true;
    }

    // Whether the target's entry `name` (a folder's with a trailing backslash)
    // is the installation's.
    bool Holds(const WCHAR *name) const
    {
        return bsearch(&name, names_.Get(), count_, sizeof(WCHAR *), CompareNames) != nullptr;
    }

private:
    HeapBlock text_{0}, names_{0};
    size_t count_ = 0;
};

// Moves the entry `name` of the target, someone's own, to the same place
// below the folder for added files, making the folders on the way.
bool KeepAdded(const WCHAR *name)
{
    WCHAR from[kWalkPathChars], to[kWalkPathChars], folder[kWalkPathChars];
    if (!ComposeInstallPath<InstallPath::TargetEntry>(from, name) ||
        !ComposeInstallPath<InstallPath::AddedFilesFolder>(folder) || !ComposePath(to, L"%s\\%s", folder, name))
        return false;
    if (!IsFolderAt(folder) && !ChangeCreateFolder(folder))
        return false;
    for (WCHAR *slash = wcschr(to + wcslen(folder) + 1, L'\\'); slash; slash = wcschr(slash + 1, L'\\')) {
        *slash = 0;
        bool made = IsFolderAt(to) || ChangeCreateFolder(to);
        *slash = L'\\';
        if (!made)
            return false;
    }
    // Something of that name kept by an earlier removal stays too: this one
    // gets a number, before its extension.
    WCHAR base[kWalkPathChars], extension[kWalkPathChars], suffix[16];
    if (!ComposePath(base, L"%s", to))
        return false;
    WCHAR *leaf = wcsrchr(base, L'\\') + 1, *dot = wcsrchr(leaf, L'.');
    WCHAR *ext = dot && dot != leaf ? dot : leaf + wcslen(leaf);
    if (!ComposePath(extension, L"%s", ext))
        return false;
    *ext = 0;
    for (unsigned n = 2; ExistsAt(to); n++) {
        wsprintfW(suffix, L" (%u)", n);
        if (n == 1000 || !ComposePath(to, L"%s%s%s", base, suffix, extension))
            return false;
    }
    return ChangeMove(from, to);
}

// Moves out of the installation's folder `name` everything in it that the
// list does not hold; `moved` tells whether anything was.
bool KeepAddedBelow(const CreatedList &list, const WCHAR *name, bool *moved)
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
        if (list.Holds(listed))
            return !isFolder || KeepAddedBelow(list, child, moved);
        *moved = true;
        return KeepAdded(child);
    });
}

// The folders the installation made (created, or put in place of the
// originals): what someone added in them is moved out first.
bool KeepAddedFiles(const Journal &journal, bool *moved)
{
    // Loaded when there is a folder to look into: the list goes once every
    // change is undone, before the journal.
    CreatedList list;
    bool loaded = false;
    for (size_t i = 0; i < journal.Changes(); i++) {
        const JournalRecord &r = journal.Change(i);
        WCHAR target[kWalkPathChars];
        WCHAR original[kPathChars];
        if (r.undone || (r.op != L'D' && r.op != L'R') ||
            !ComposeInstallPath<InstallPath::TargetEntry>(target, r.arg) || !IsFolderAt(target))
            continue;
        // An original no longer in the backup has been put back already (by
        // a removal cut short before it could note so): the folder is the
        // user's own again.
        if (r.op == L'R' && (!OriginalPath(r.number, true, original) || !ExistsAt(original)))
            continue;
        if ((!loaded && !(loaded = list.Load())) || !KeepAddedBelow(list, r.arg, moved))
            return false;
    }
    return true;
}

bool IsMarker(const JournalRecord &r)
{
    return r.op == L'A' && !wcscmp(r.arg, kInstallMarkerName);
}

bool IsKey(const JournalRecord &r)
{
    return r.op == L'K' || r.op == L'V';
}

// The order of the undo: the changes last first, then the marker, then the
// entry in "Programs and Features". The package's files are left alone.
enum class Pass { Changes, Marker, Key };

bool InPass(const JournalRecord &r, Pass pass)
{
    switch (pass) {
    case Pass::Changes:
        return r.op != L'S' && !IsMarker(r) && !IsKey(r);
    case Pass::Marker:
        return IsMarker(r);
    case Pass::Key:
        return IsKey(r);
    }
    return false;
}

// Calls visit(i) for each change the journal lists and is not undone yet,
// in the removal's order, until visit returns false; false then.
template <class Visit>
bool ForEachLeft(const Journal &journal, Visit visit)
{
    static const Pass passes[] = {Pass::Changes, Pass::Marker, Pass::Key};
    for (Pass pass : passes) {
        for (size_t i = journal.Changes(); i-- > 0;) {
            const JournalRecord &r = journal.Change(i);
            if (!r.undone && InPass(r, pass) && !visit(i))
                return false;
        }
    }
    return true;
}

// Undoes what is left, and stops at the first change that cannot be undone.
bool UndoInstallation(Journal &journal)
{
    return ForEachLeft(journal, [&](size_t i) { return UndoChange(journal.Change(i), true) && journal.NoteUndone(i); });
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
        return journal_.Open(&missing, true) && journal_.Read() && !journal_.Damaged() && journal_.Committed();
    }
    Journal &TheJournal() { return journal_; }

    // Goes on with the removal from where it stands.
    bool Finish(bool *moved)
    {
        if (KeepAddedFiles(journal_, moved) && UndoInstallation(journal_) && RemoveBackup(journal_))
            return true;
        NoteLeft(journal_, report_);
        report_.error = lastFailure_.error;
        if (!ComposeInstallPath<InstallPath::BackupFolder>(report_.keptFolder))
            report_.keptFolder[0] = 0;
        return false;
    }
    const UndoReport &Report() const { return report_; }
    const FailedChange &LastFailure() const { return lastFailure_; }

private:
    FailedChange lastFailure_;
    ChangeFailures failures_{&lastFailure_};
    UndoReport report_;
    Journal journal_;
};

void ReportMoved(bool moved)
{
    WCHAR folder[kWalkPathChars], line[kWalkPathChars + 96];
    if (moved && ComposeInstallPath<InstallPath::AddedFilesFolder>(folder) &&
        ComposePath(line, MSG_ADDED_FILES_MOVED(L"%s"), folder))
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
    if (!ComposeInstallPath<InstallPath::BackupFolder>(backup) || !DeleteUninstallKey(EntryScope::Machine) ||
        !DeleteUninstallKey(EntryScope::User))
        return false;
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
        ReportObstacle(obstacle);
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
    if (!HasUsableBackup()) {
        AppendLine(StepFailed);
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
    bool began = false, moved = false;
    bool ok = removal.Open() && !FindRemovalObstacle(removal.TheJournal(), &obstacle) &&
              (began = removal.TheJournal().BeginRemoval()) && removal.Finish(&moved);
    AppendLine(ok ? StepOk : StepFailed);
    ReportMoved(moved);
    if (ok) {
        AppendLine(L"");
        AppendLine(MSG_REMOVED);
        AppendLine(MSG_RESTORED);
        return RemovalResult::Removed;
    }
    if (!began) {
        if (obstacle.kind != Obstacle::None)
            ReportObstacle(obstacle);
        else
            ReportCauseOfFailure(removal.LastFailure());
    } else {
        ReportNotRestored(removal.Report());
    }
    AppendLine(L"");
    AppendLine(MSG_REMOVAL_FAILED);
    if (began)
        return RemovalResult::Incomplete;
    AppendLine(MSG_UNCHANGED);
    return RemovalResult::NothingChanged;
}

bool RecoverInterruptedRemoval()
{
    WCHAR backup[kPathChars], journal[kPathChars];
    if (!ComposeInstallPath<InstallPath::BackupFolder>(backup) ||
        !ComposeInstallPath<InstallPath::BackupEntry>(journal, kJournalName) || !ExistsAt(backup))
        return true;
    // Without its journal the backup is what a complete removal left.
    if (!ExistsAt(journal)) {
        RemoveBackupRemnant();
        return true;
    }
    Removal removal;
    if (!removal.Open() || !removal.TheJournal().Removing())
        return true;
    BeginStep(MSG_RESUME_REMOVAL);
    bool moved = false;
    bool ok = removal.Finish(&moved);
    AppendLine(ok ? StepOk : StepFailed);
    ReportMoved(moved);
    if (!ok)
        ReportNotRestored(removal.Report());
    return ok;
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
