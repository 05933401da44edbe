#include "install/transaction.h"
#include "checks/install_paths.h"
#include "checks/marker.h"
#include "checks/package.h"
#include "checks/version.h"
#include "common/changes.h"
#include "common/security.h"
#include "common/state.h"
#include "install/backup.h"
#include "install/tree.h"
#include "install/undo.h"
#include "install/uninstall_key.h"

// The transaction's changes, each recorded before it is made; the undo and
// the clean-up they share with the unfinished installation are in
// install/undo.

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

} // namespace

Transaction::Transaction() = default;
Transaction::~Transaction() = default;

bool Transaction::Begin(bool update)
{
    WCHAR work[kPathChars], backup[kPathChars];
    if (!WorkFolder(work) || !BackupFolder(backup))
        return false;
    // The work folder becomes the backup at the commit: an earlier one in
    // its place would stop it there, but for the one an update replaces.
    if (ExistsAt(work) || IsFolderAt(backup) != update) {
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
    // An update says so first: its clean-up takes the older backup away.
    // Without that record nothing has changed yet, and Discard takes the
    // work folder.
    if (active_)
        return !update || journal_.BeginUpdate();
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

bool Transaction::Append(JournalKind kind, const WCHAR *arg, unsigned number)
{
    // Counted before it is written: a record that fails half-way may still
    // have reached the disk.
    records_++;
    return journal_.Append(kind, arg, number);
}

bool Transaction::CreateFolder(const WCHAR *name)
{
    WCHAR target[kWalkPathChars];
    return TargetPath(name, target) && Append(JournalKind::FolderCreated, name) && ChangeCreateFolder(target);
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
    return Append(JournalKind::FileAdded, name);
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
    return TargetPath(name, target) && OriginalPath(number, JournalPlace::WorkFolder, original) && CanRemove(target) &&
           Append(JournalKind::Replaced, name, number) && ChangeMove(target, original) && ChangeMove(built, target);
}

bool Transaction::SetAside(const WCHAR *name)
{
    WCHAR target[kWalkPathChars], kept[kPathChars];
    unsigned number = nextNumber_++;
    // Deleted after the commit: a file that could be renamed but not deleted
    // would stay behind in the backup, as Replace's originals would.
    return TargetPath(name, target) && OriginalPath(number, JournalPlace::WorkFolder, kept) &&
           (IsFolderAt(target) || CanRemove(target)) && Append(JournalKind::SetAside, name, number) &&
           ChangeMove(target, kept);
}

bool Transaction::PutOriginalBack(const WCHAR *name, unsigned number)
{
    WCHAR target[kWalkPathChars], original[kPathChars];
    return TargetPath(name, target) && OriginalPath(number, JournalPlace::Backup, original) &&
           Append(JournalKind::OriginalBack, name, number) && ChangeMove(original, target);
}

bool Transaction::RemoveFolder(const WCHAR *name)
{
    WCHAR target[kWalkPathChars];
    return TargetPath(name, target) && Append(JournalKind::FolderRemoved, name) && ChangeRemoveFolder(target);
}

bool Transaction::MakeAsideFolder(const WCHAR *name)
{
    WCHAR target[kWalkPathChars];
    return TargetPath(name, target) && Append(JournalKind::AsideFolder, name) && ChangeCreateFolder(target);
}

bool Transaction::MoveAside(const WCHAR *name, unsigned number, const WCHAR *aside)
{
    WCHAR target[kWalkPathChars];
    return TargetPath(name, target) && Append(JournalKind::MovedAside, name, number) && ChangeMove(target, aside);
}

bool Transaction::AddUninstallKey(EntryScope scope, const UninstallEntry &entry)
{
    if (!UninstallKeyExists(scope))
        return Append(JournalKind::EntryCreated, EntryScopeArg(scope)) && WriteUninstallKey(scope, entry);
    // A key of that name left behind (by an installation whose files have
    // gone since) is taken over: its values are kept as an original, put
    // back by the undo.
    unsigned number = nextNumber_++;
    WCHAR original[kPathChars];
    HeapBlock saved(0);
    DWORD size = 0;
    if (!OriginalPath(number, JournalPlace::WorkFolder, original) || !SaveUninstallValues(scope, saved, &size) ||
        !Append(JournalKind::EntryTakenOver, EntryScopeArg(scope), number))
        return false;
    ObjectHandle file(ChangeCreateFile(original));
    return file.IsValid() && ChangeAppend(file.Get(), saved.Get(), size) && WriteUninstallKey(scope, entry);
}

bool Transaction::FillBackup(const TranslationVersion &version)
{
    WCHAR list[kPathChars], setup[kPathChars], module[kPathChars], record[kPathChars];
    DWORD len = GetModuleFileNameW(nullptr, module, COUNTOF(module));
    if (len == 0 || len >= COUNTOF(module)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return ComposeInstallPath<InstallPath::WorkEntry>(list, kCreatedListName) &&
           ComposeInstallPath<InstallPath::WorkEntry>(setup, kSetupCopyName) &&
           ComposeInstallPath<InstallPath::WorkEntry>(record, kInstalledVersionName) && journal_.Read() &&
           WriteCreatedList(journal_, list) && ChangeCopy(module, setup, false) &&
           (!version.known || WriteVersionRecord(version, record));
}

bool Transaction::Commit(const TranslationVersion &version)
{
    if (!Flushed() || !FillBackup(version))
        return false;
    uint64_t before = journal_.Size();
    if (!Append(JournalKind::Commit, L"")) {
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
