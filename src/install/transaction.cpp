#include "install/transaction.h"
#include "checks/install_paths.h"
#include "checks/marker.h"
#include "checks/package.h"
#include "common/changes.h"
#include "common/faults.h"
#include "common/security.h"
#include "common/state.h"
#include "install/backup.h"
#include "install/tree.h"
#include "install/uninstall_key.h"

// Every change is undone in reverse order, and the undo stops at the first
// change it cannot undo: what comes after it in the journal is undone already
// and never touched again, and the journal records each change undone, so
// that the next start goes on from there. Each undo looks at what is there
// before it acts, so that one cut short by a crash can be run again, and it
// removes nothing that it cannot show to be the installer's own. The work
// folder, with every original, goes only when the journal has been read
// whole and every change in it is undone; after the commit it is kept, as the
// installation's backup.

namespace {

bool WorkFolder(WCHAR (&path)[kPathChars])
{
    return ComposeInstallPath<InstallPath::WorkFolder>(path);
}

bool BackupFolder(WCHAR (&path)[kPathChars])
{
    return ComposeInstallPath<InstallPath::BackupFolder>(path);
}

bool TargetPath(const WCHAR *name, WCHAR (&path)[kWalkPathChars])
{
    return ComposeInstallPath<InstallPath::TargetEntry>(path, name);
}

// What an undo or a clean-up notes as it goes: the report its owner keeps,
// and the last of its changes that failed.
struct UndoNotes {
    UndoReport &report;
    FailedChange &failure;
};

// Starts a new report; the originals are kept in the work folder.
void NewReport(UndoNotes notes)
{
    UndoReport &report = notes.report;
    report.journalDamaged = false;
    report.notRestoredCount = 0;
    report.notRemoved[0] = 0;
    report.error = 0;
    if (!WorkFolder(report.keptFolder))
        report.keptFolder[0] = 0;
    notes.failure = FailedChange();
}

// The first thing that could not be removed, and why.
void NoteNotRemoved(UndoNotes notes)
{
    UndoReport &report = notes.report;
    if (report.notRemoved[0])
        return;
    if (!ComposePath(report.notRemoved, L"%s", notes.failure.path))
        report.notRemoved[0] = 0;
    report.error = notes.failure.error;
}


} // namespace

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
    default:
        return ClearTree(path, TreeRoot::Remove, ReadOnlyFiles::Delete);
    }
}

bool IsWorkScratch(const WCHAR *name)
{
    return (name[0] == L'n' && name[1] >= L'0' && name[1] <= L'9') || !wcscmp(name, kCreatedListName) ||
           !wcscmp(name, kSetupCopyName);
}

namespace {

// Removes the work folder of an installation undone, the journal last but
// one. Only scratch content may be left in it: an original the journal does
// not account for is kept. It goes on past what it cannot remove, to leave
// as little as it can; the next start tries again.
bool RemoveWorkFolder(Journal &journal, UndoNotes notes)
{
    WCHAR work[kPathChars], path[kPathChars];
    if (!WorkFolder(work) || !ComposeInstallPath<InstallPath::WorkEntry>(path, kJournalName))
        return false;
    bool removed = true;
    bool walked = ForEachEntry(work, [&](const WIN32_FIND_DATAW &entry, const WCHAR *child) {
        if (!wcscmp(entry.cFileName, kJournalName))
            return true;
        if (!IsWorkScratch(entry.cFileName)) {
            notes.report.journalDamaged = true;
            removed = false;
        } else if (!ClearEntry(child)) {
            NoteNotRemoved(notes);
            removed = false;
        }
        return true;
    });
    journal.Close();
    if (!walked || !removed)
        return false;
    if (KindAt(path) != Kind::Nothing && !ChangeDeleteFile(path)) {
        NoteNotRemoved(notes);
        return false;
    }
    if (!ChangeRemoveFolder(work)) {
        NoteNotRemoved(notes);
        return false;
    }
    return true;
}

// Undoes the changes the journal lists that are not undone yet, last first,
// and stops at the first that cannot be undone.
bool UndoChanges(Journal &journal, UndoNotes notes)
{
    if (journal.Damaged()) {
        notes.report.journalDamaged = true;
        return false;
    }
    SetUndoing(true);
    size_t left = journal.Changes() - journal.Undone();
    while (left > 0 && UndoChange(journal.Change(left - 1), false) && journal.NoteUndone(left - 1))
        left--;
    notes.report.error = notes.failure.error;
    for (size_t i = left; i-- > 0;)
        notes.report.NoteNotRestored(journal.Change(i));
    bool ok = left == 0 && RemoveWorkFolder(journal, notes);
    SetUndoing(false);
    return ok;
}

// The work folder of a complete installation becomes its backup.
bool KeepAsBackup(Journal &journal, UndoNotes notes)
{
    WCHAR work[kPathChars], backup[kPathChars];
    // No file in a folder may be open while the folder is renamed.
    journal.Close();
    if (WorkFolder(work) && BackupFolder(backup) && ChangeMove(work, backup))
        return true;
    NoteNotRemoved(notes);
    return false;
}

bool IsEmptyFolder(const WCHAR *folder)
{
    return ForEachEntry(folder, [](const WIN32_FIND_DATAW &, const WCHAR *) { return false; });
}

} // namespace

bool UndoChange(const JournalRecord &r, bool inBackup)
{
    WCHAR target[kWalkPathChars];
    if (r.op == L'S') {
        // Only an earlier version of the installer copied originals into its
        // package's slots; a journal of its may still be found cut short.
        // Another copy's slot is that copy's business: left as it is.
        if (!IsOwnSlot(r.arg))
            return true;
        Kind slot = KindAt(r.arg);
        return slot == Kind::File ? ChangeDeleteFile(r.arg) : slot != Kind::Unknown;
    }
    if (!TargetPath(r.arg, target))
        return false;
    Kind there = KindAt(target);
    WCHAR original[kPathChars];
    EntryScope scope;
    switch (r.op) {
    case L'K':
        return EntryScopeFromArg(r.arg, &scope) && DeleteUninstallKey(scope);
    case L'V': {
        // No saved values: they were never saved, and the key never
        // touched, or they are back. Values cut short by an interruption
        // were being saved before the key was touched.
        HeapBlock saved(0);
        DWORD size = 0;
        if (!OriginalPath(r.number, inBackup, original) || !EntryScopeFromArg(r.arg, &scope))
            return false;
        Kind kept = KindAt(original);
        // A removal takes the entry away: what an earlier installation of
        // this translation left there points at a backup that is gone. Only
        // the undo of an installation puts back the values it found.
        if (inBackup)
            return DeleteUninstallKey(scope) &&
                   (kept == Kind::Nothing || (kept == Kind::File && ChangeDeleteFile(original)));
        if (kept == Kind::Nothing)
            return true;
        return kept == Kind::File && ReadSavedValues(original, saved, &size) &&
               (!SavedValuesWhole(saved.Get(), size) || RestoreUninstallValues(scope, saved.Get(), size)) &&
               ChangeDeleteFile(original);
    }
    case L'D':
        return there == Kind::Folder ? ChangeRemoveFolder(target) : there != Kind::Unknown;
    case L'A':
        return there == Kind::File ? ChangeDeleteOwnFile(target) : there != Kind::Unknown;
    case L'R': {
        if (!OriginalPath(r.number, inBackup, original))
            return false;
        Kind kept = KindAt(original);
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
    }
    return false;
}

void UndoReport::NoteNotRestored(const JournalRecord &r)
{
    // The entry in "Programs and Features" is named as regedit shows it.
    EntryScope scope;
    bool isKey = r.op == L'K' || r.op == L'V';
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

Transaction::Transaction() = default;
Transaction::~Transaction() = default;

bool Transaction::Begin()
{
    WCHAR work[kPathChars], backup[kPathChars];
    if (!WorkFolder(work) || !BackupFolder(backup))
        return false;
    // The work folder becomes the backup at the commit: an earlier one in
    // its place would stop it there.
    if (ExistsAt(work) || ExistsAt(backup)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    // The backup it becomes holds the setup.exe that "Programs and Features"
    // starts with an administrator's rights: only the system, the
    // administrators and this account may change it, whoever may write the
    // Sibelius folder. Where the descriptor cannot be made, the folder's
    // inherited rights are what it gets, as before.
    BackupSecurity security;
    if (!ChangeCreateFolder(work, security.Init() ? security.Attributes() : nullptr))
        return false;
    // Hidden, and so is the backup it becomes: it is not the user's to open.
    SetFileAttributesW(work, FILE_ATTRIBUTE_HIDDEN);
    active_ = journal_.Create();
    if (active_)
        return true;
    // Without its journal the work folder would be taken for a clean-up.
    DWORD err = GetLastError();
    RemoveDirectoryW(work);
    SetLastError(err);
    return false;
}

bool Transaction::NewWorkPath(WCHAR (&path)[kPathChars])
{
    WCHAR name[16];
    wsprintfW(name, L"n%u", nextNumber_++);
    return ComposeInstallPath<InstallPath::WorkEntry>(path, name);
}

bool Transaction::Append(wchar_t op, const WCHAR *arg, unsigned number)
{
    // Counted before it is written: a record that fails half-way may still
    // have reached the disk.
    records_++;
    return journal_.Append(op, arg, number);
}

bool Transaction::CreateFolder(const WCHAR *name)
{
    WCHAR target[kWalkPathChars];
    return TargetPath(name, target) && Append(L'D', name) && ChangeCreateFolder(target);
}

bool Transaction::WillAddFile(const WCHAR *name)
{
    WCHAR target[kWalkPathChars];
    if (!TargetPath(name, target))
        return false;
    // Undoing the addition deletes whatever file is there, so it must be nothing.
    if (ExistsAt(target)) {
        SetLastError(ERROR_FILE_EXISTS);
        return false;
    }
    return Append(L'A', name);
}

bool Transaction::AddFile(const WCHAR *name, const WCHAR *source)
{
    WCHAR target[kWalkPathChars];
    if (!TargetPath(name, target) || !WillAddFile(name) || !ChangeCopy(source, target, false, CopyFlush::ByCaller))
        return false;
    flush_.Add(target);
    return true;
}

bool Transaction::AddFile(const WCHAR *name, const void *bytes, DWORD size)
{
    WCHAR target[kWalkPathChars];
    if (!TargetPath(name, target) || !WillAddFile(name))
        return false;
    ObjectHandle file(ChangeCreateFile(target));
    return file.IsValid() && ChangeAppend(file.Get(), bytes, size);
}

bool Transaction::FlushFolder(const WCHAR *name)
{
    WCHAR target[kWalkPathChars];
    return TargetPath(name, target) && FlushTree(target, flush_);
}

bool Transaction::Replace(const WCHAR *name, const WCHAR *built)
{
    WCHAR target[kWalkPathChars], original[kPathChars];
    unsigned number = nextNumber_++;
    // A file that could be renamed but not deleted afterwards (read-only, or
    // held open by a program that lets others rename it) would stay behind
    // in the work folder: it stops the installation before it is touched.
    return TargetPath(name, target) && OriginalPath(number, false, original) && CanRemove(target) &&
           Append(L'R', name, number) && ChangeMove(target, original) && ChangeMove(built, target);
}

bool Transaction::AddUninstallKey(EntryScope scope, const UninstallEntry &entry)
{
    if (!UninstallKeyExists(scope))
        return Append(L'K', EntryScopeArg(scope)) && WriteUninstallKey(scope, entry);
    // A key of that name left behind (by an installation whose files have
    // gone since) is taken over: its values are kept as an original, put
    // back by the undo.
    unsigned number = nextNumber_++;
    WCHAR original[kPathChars];
    HeapBlock saved(0);
    DWORD size = 0;
    if (!OriginalPath(number, false, original) || !SaveUninstallValues(scope, saved, &size) ||
        !Append(L'V', EntryScopeArg(scope), number))
        return false;
    ObjectHandle file(ChangeCreateFile(original));
    return file.IsValid() && ChangeAppend(file.Get(), saved.Get(), size) && WriteUninstallKey(scope, entry);
}

bool Transaction::FillBackup()
{
    WCHAR list[kPathChars], setup[kPathChars], module[kPathChars];
    DWORD len = GetModuleFileNameW(nullptr, module, COUNTOF(module));
    if (len == 0 || len >= COUNTOF(module)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return ComposeInstallPath<InstallPath::WorkEntry>(list, kCreatedListName) &&
           ComposeInstallPath<InstallPath::WorkEntry>(setup, kSetupCopyName) && journal_.Read() &&
           WriteCreatedList(journal_, list) && ChangeCopy(module, setup, false);
}

bool Transaction::Commit()
{
    if (!Flushed() || !FillBackup())
        return false;
    uint64_t before = journal_.Size();
    if (!Append(L'C', L"")) {
        // A commit record that may have reached the disk in part is taken
        // back before anything is undone: otherwise the next start could
        // read the installation as complete, and remove the originals, after
        // an undo that stopped half-way.
        undecided_ = !journal_.CutTo(before);
        return false;
    }
    // The installation is complete: the work folder, with the originals,
    // becomes its backup. If it cannot be renamed now, the next start
    // finishes the clean-up.
    KeepAsBackup(journal_, {report_, lastFailure_});
    return true;
}

bool Transaction::Rollback()
{
    // No flush may still hold a file that is about to be removed.
    flush_.Finish();
    UndoNotes notes = {report_, lastFailure_};
    NewReport(notes);
    // Whether the installation is complete is not known: neither undone nor
    // cleaned up, everything stays for the next start.
    if (undecided_ || !journal_.Read())
        return false;
    return UndoChanges(journal_, notes);
}

bool Transaction::Discard()
{
    if (!active_)
        return true;
    if (records_ > 0 || !Rollback())
        return false;
    active_ = false;
    return true;
}

UnfinishedInstall::UnfinishedInstall() = default;
UnfinishedInstall::~UnfinishedInstall() = default;

UnfinishedInstall::Kind UnfinishedInstall::Find()
{
    WCHAR work[kPathChars], marker[kPathChars];
    if (!WorkFolder(work) || !ExistsAt(work))
        return None;
    bool missing = false;
    read_ = journal_.Open(&missing) && journal_.Read();
    error_ = read_ || missing ? 0 : GetLastError();
    if (read_)
        return journal_.Committed() && !journal_.Damaged() ? CleanUp : Changes;
    // The journal goes last but one when the clean-up removes the work
    // folder; before the journal is made, nothing has been changed.
    empty_ = missing && IsEmptyFolder(work);
    if (empty_ && ComposeInstallPath<InstallPath::Marker>(marker, kInstallMarkerName) && ExistsAt(marker))
        return CleanUp;
    return Changes;
}

bool UnfinishedInstall::Undo()
{
    UndoNotes notes = {report_, lastFailure_};
    NewReport(notes);
    if (read_)
        return UndoChanges(journal_, notes);
    if (empty_) {
        SetUndoing(true);
        bool ok = ChangeRemoveFolder(report_.keptFolder);
        SetUndoing(false);
        return ok;
    }
    // Originals without a journal to say where they belong, or a journal
    // that another copy of the installer holds: nothing is touched.
    report_.journalDamaged = error_ == 0;
    report_.error = error_;
    return false;
}

bool UnfinishedInstall::FinishCleanUp()
{
    UndoNotes notes = {report_, lastFailure_};
    NewReport(notes);
    if (read_)
        return KeepAsBackup(journal_, notes);
    // An empty work folder: left by an earlier version's clean-up.
    if (ChangeRemoveFolder(report_.keptFolder))
        return true;
    NoteNotRemoved(notes);
    return false;
}
