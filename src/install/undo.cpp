#include "install/undo.h"
#include "checks/install_paths.h"
#include "checks/package.h"
#include "common/faults.h"
#include "common/state.h"
#include "install/backup.h"
#include "install/tree.h"
#include "install/uninstall_key.h"

// Before the commit every change is undone in reverse order, and the undo
// stops at the first change it cannot undo: what comes after it in the
// journal is undone already and never touched again, and the journal records
// each change undone, so that the next start goes on from there. Each undo
// looks at what is there before it acts, so that one cut short by a crash can
// be run again, and it removes nothing that it cannot show to be the
// installer's own. The work folder, with every original, goes only when the
// journal has been read whole and every change in it is undone; after the
// commit it is kept, as the installation's backup, and a removal undoes the
// changes from there in its own order.

Kind KindAt(const WCHAR *path)
{
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Kind::Nothing : Kind::Unknown;
    }
    if (!IsFolder(attributes))
        return Kind::File;
    return attributes & FILE_ATTRIBUTE_REPARSE_POINT ? Kind::Link : Kind::Folder;
}

bool ClearEntry(const WCHAR *path)
{
    switch (KindAt(path)) {
    case Kind::Nothing:
        return true;
    case Kind::File:
        return ChangeDeleteOwnFile(path);
    case Kind::Folder:
    case Kind::Link:
    case Kind::Unknown:
        return ClearTree(path, TreeRoot::Remove, ReadOnlyFiles::Delete);
    }
    return false;
}

bool IsWorkScratch(const WCHAR *name)
{
    if (name[0] == L'n' && name[1] >= L'0' && name[1] <= L'9')
        return true;
    for (const WCHAR *own : kBackupOwnFiles) {
        if (!wcscmp(name, own))
            return true;
    }
    return false;
}

void NewReport(UndoNotes notes)
{
    UndoReport &report = notes.report;
    report.journalDamaged = false;
    report.notRestoredCount = 0;
    report.firstLeft[0] = 0;
    report.error = 0;
    if (!ComposeInstallPath<InstallPath::WorkFolder>(report.keptFolder))
        report.keptFolder[0] = 0;
    notes.failure = FailedChange();
}

void NoteFirstLeft(UndoNotes notes)
{
    UndoReport &report = notes.report;
    if (report.firstLeft[0])
        return;
    if (!ComposePath(report.firstLeft, L"%s", notes.failure.path))
        report.firstLeft[0] = 0;
    report.error = notes.failure.error;
}

namespace {

// Removes the work folder of an installation undone, the journal last but
// one. Only scratch content may be left in it: an original the journal does
// not account for is kept. It goes on past what it cannot remove, to leave
// as little as it can; the next start tries again.
bool RemoveWorkFolder(Journal &journal, UndoNotes notes)
{
    WCHAR work[kPathChars], path[kPathChars];
    if (!ComposeInstallPath<InstallPath::WorkFolder>(work) ||
        !ComposeInstallPath<InstallPath::WorkEntry>(path, kJournalName))
        return false;
    bool removed = true;
    bool walked = ForEachEntry(work, [&](const WIN32_FIND_DATAW &entry, const WCHAR *child) {
        if (!wcscmp(entry.cFileName, kJournalName))
            return true;
        if (!IsWorkScratch(entry.cFileName)) {
            notes.report.journalDamaged = true;
            removed = false;
        } else if (!ClearEntry(child)) {
            NoteFirstLeft(notes);
            removed = false;
        }
        return true;
    });
    journal.Close();
    if (!walked || !removed)
        return false;
    if (KindAt(path) != Kind::Nothing && !ChangeDeleteFile(path)) {
        NoteFirstLeft(notes);
        return false;
    }
    if (!ChangeRemoveFolder(work)) {
        NoteFirstLeft(notes);
        return false;
    }
    return true;
}

} // namespace

bool UndoChanges(Journal &journal, UndoNotes notes)
{
    if (journal.Damaged()) {
        notes.report.journalDamaged = true;
        return false;
    }
    SetUndoing(true);
    size_t left = journal.Changes() - journal.Undone();
    while (left > 0 && UndoChange(journal.Change(left - 1), JournalPlace::WorkFolder) && journal.NoteUndone(left - 1))
        left--;
    notes.report.error = notes.failure.error;
    for (size_t i = left; i-- > 0;)
        notes.report.NoteNotRestored(journal.Change(i));
    bool ok = left == 0 && RemoveWorkFolder(journal, notes);
    SetUndoing(false);
    return ok;
}

namespace {

// An update is complete: the older translation it set aside goes, and then
// the older backup, whose originals it has put back. Each goes only when it
// is there, so that a clean-up cut short can be run again.
bool TakeOlderAway(const Journal &journal, const WCHAR *backup)
{
    for (size_t i = 0; i < journal.Changes(); i++) {
        const JournalRecord &r = journal.Change(i);
        WCHAR kept[kPathChars];
        if (r.kind == JournalKind::SetAside &&
            !(OriginalPath(r.number, JournalPlace::WorkFolder, kept) && ClearEntry(kept)))
            return false;
    }
    return ClearEntry(backup);
}

} // namespace

bool KeepAsBackup(Journal &journal, UndoNotes notes)
{
    WCHAR work[kPathChars], backup[kPathChars];
    if (!ComposeInstallPath<InstallPath::WorkFolder>(work) || !ComposeInstallPath<InstallPath::BackupFolder>(backup))
        return false;
    bool ok = !journal.Updating() || TakeOlderAway(journal, backup);
    // No file in a folder may be open while the folder is renamed.
    journal.Close();
    if (ok && ChangeMove(work, backup))
        return true;
    NoteFirstLeft(notes);
    return false;
}

bool AsidePath(const WCHAR *name, unsigned number, WCHAR (&path)[kWalkPathChars])
{
    WCHAR folder[kWalkPathChars], stem[kWalkPathChars], suffix[16] = L"";
    if (!ComposeInstallPath<InstallPath::AddedFilesFolder>(folder) || !ComposePath(stem, L"%s", name))
        return false;
    // The number goes before the extension, if the last part of the name has one.
    WCHAR *leaf = wcsrchr(stem, L'\\');
    leaf = leaf ? leaf + 1 : stem;
    WCHAR *dot = wcsrchr(leaf, L'.');
    size_t at = (dot && dot != leaf ? dot : leaf + wcslen(leaf)) - stem;
    stem[at] = 0;
    if (number >= 2)
        wsprintfW(suffix, L" (%u)", number);
    return ComposePath(path, L"%s\\%s%s%s", folder, stem, suffix, name + at);
}

namespace {

// Only an earlier version of the installer copied originals into its
// package's slots; a journal of its may still be found cut short. Another
// copy's slot is that copy's business: left as it is.
bool ClearSlot(const WCHAR *slot)
{
    if (!IsOwnSlot(slot))
        return true;
    Kind there = KindAt(slot);
    return there == Kind::File ? ChangeDeleteFile(slot) : there != Kind::Unknown;
}

// The entry's values kept in the original `original`, put back. No saved
// values: they were never saved, and the key never touched, or they are
// back. Values cut short by an interruption were being saved before the key
// was touched. A removal takes the entry away instead: what an earlier
// installation of this translation left there points at a backup that is
// gone. Only the undo of an installation puts back the values it found.
bool RestoreEntry(EntryScope scope, const WCHAR *original, JournalPlace place)
{
    HeapBlock saved(0);
    DWORD size = 0;
    Kind kept = KindAt(original);
    switch (place) {
    case JournalPlace::Backup:
        return DeleteUninstallKey(scope) &&
               (kept == Kind::Nothing || (kept == Kind::File && ChangeDeleteFile(original)));
    case JournalPlace::WorkFolder:
        if (kept == Kind::Nothing)
            return true;
        return kept == Kind::File && ReadSavedValues(original, saved, &size) &&
               (!SavedValuesWhole(saved.Get(), size) || RestoreUninstallValues(scope, saved.Get(), size)) &&
               ChangeDeleteFile(original);
    }
    return false;
}

// The entry `kept` renamed back to `target`, where nothing may stand: what
// an update set aside or kept aside. Nothing kept: it was never moved, or is
// back.
bool TakeBack(const WCHAR *target, const WCHAR *kept)
{
    Kind there = KindAt(kept);
    if (there == Kind::Nothing)
        return true;
    return (there == Kind::File || there == Kind::Folder) && KindAt(target) == Kind::Nothing &&
           ChangeMove(kept, target);
}

// What stands at `target` renamed back to the older backup's original
// `original`, which an update had put in its place. Nothing there: it was
// never moved, or is back.
bool ReturnToBackup(const WCHAR *target, const WCHAR *original)
{
    if (KindAt(original) != Kind::Nothing)
        return true;
    Kind there = KindAt(target);
    return (there == Kind::File || there == Kind::Folder) && ChangeMove(target, original);
}

// The original `original` renamed back to `target`, over what replaced it.
bool PutBack(const WCHAR *target, const WCHAR *original)
{
    Kind kept = KindAt(original), there = KindAt(target);
    // No original kept: it was never moved, or is back.
    if (kept == Kind::Nothing)
        return true;
    if (kept != Kind::File && kept != Kind::Folder)
        return false;
    // What replaced it is of its kind; anything else is not the installer's.
    if (there != Kind::Nothing && (there != kept || !ClearEntry(target)))
        return false;
    return ChangeMove(original, target);
}

} // namespace

bool UndoChange(const JournalRecord &r, JournalPlace place)
{
    const JournalKindInfo &info = r.Info();
    WCHAR target[kWalkPathChars], original[kPathChars];
    EntryScope scope;
    if ((info.NamesTarget() && !ComposeInstallPath<InstallPath::TargetEntry>(target, r.arg)) ||
        (info.keepsOriginal && !OriginalPath(r.number, place, original)) ||
        (info.arg == JournalArg::EntryScope && !EntryScopeFromArg(r.arg, &scope)))
        return false;
    switch (info.undo) {
    case JournalUndo::NotAChange:
        return false;
    case JournalUndo::RemoveFolder: {
        Kind there = KindAt(target);
        return there == Kind::Folder ? ChangeRemoveFolder(target) : there != Kind::Unknown;
    }
    case JournalUndo::DeleteFile: {
        Kind there = KindAt(target);
        return there == Kind::File ? ChangeDeleteOwnFile(target) : there != Kind::Unknown;
    }
    case JournalUndo::PutBack:
        return PutBack(target, original);
    case JournalUndo::ClearSlot:
        return ClearSlot(r.arg);
    case JournalUndo::DeleteEntry:
        return DeleteUninstallKey(scope);
    case JournalUndo::RestoreEntry:
        return RestoreEntry(scope, original, place);
    case JournalUndo::TakeBack:
        return TakeBack(target, original);
    case JournalUndo::ReturnToBackup:
        return OriginalPath(r.number, JournalPlace::Backup, original) && ReturnToBackup(target, original);
    case JournalUndo::MakeFolder: {
        Kind there = KindAt(target);
        return there == Kind::Folder || (there == Kind::Nothing && ChangeCreateFolder(target));
    }
    case JournalUndo::ReturnFromAside: {
        WCHAR aside[kWalkPathChars];
        return AsidePath(r.arg, r.number, aside) && TakeBack(target, aside);
    }
    }
    return false;
}

void UndoReport::NoteNotRestored(const JournalRecord &r)
{
    // The entry in "Programs and Features" is named as regedit shows it.
    EntryScope scope;
    bool isKey = r.Info().arg == JournalArg::EntryScope;
    if (notRestoredCount < kNames &&
        !(isKey ? EntryScopeFromArg(r.arg, &scope) && EntryKeyName(scope, names[notRestoredCount])
                : ComposePath(names[notRestoredCount], L"%s", r.arg)))
        names[notRestoredCount][0] = 0;
    notRestoredCount++;
}

const WCHAR *UndoReport::NotRestored(size_t i) const
{
    return i < notRestoredCount && i < kNames ? names[i] : nullptr;
}

RemovalPass RemovalPassOf(const JournalRecord &r)
{
    if (r.kind == JournalKind::FileAdded && !wcscmp(r.arg, kInstallMarkerName))
        return RemovalPass::Marker;
    return r.Info().pass;
}

size_t InFlight(const Journal &journal)
{
    size_t first = SIZE_MAX;
    ForEachLeft(journal, [&](size_t i) {
        first = i;
        return false;
    });
    return first;
}
