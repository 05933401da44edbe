#include "install/unfinished.h"
#include "checks/install_paths.h"
#include "checks/package.h"
#include "common/changes.h"
#include "common/faults.h"
#include "common/paths.h"
#include "install/tree.h"

// An installation is unfinished when its work folder is still there at the
// next start: the journal in it says whether it reached its commit. Before
// it, every change is undone; after it, the clean-up is finished.

namespace {

bool IsEmptyFolder(const WCHAR *folder)
{
    return ForEachEntry(folder, [](const WIN32_FIND_DATAW &, const WCHAR *) { return false; });
}

} // namespace

UnfinishedInstall::UnfinishedInstall() = default;
UnfinishedInstall::~UnfinishedInstall() = default;

UnfinishedInstall::Kind UnfinishedInstall::Find()
{
    WCHAR work[kPathChars], marker[kPathChars], backup[kPathChars];
    if (!ComposeInstallPath<InstallPath::WorkFolder>(work) || !ExistsAt(work))
        return None;
    bool missing = false;
    read_ = journal_.Open(&missing) && journal_.Read();
    error_ = read_ || missing ? 0 : GetLastError();
    if (read_)
        return journal_.Committed() && !journal_.Damaged() ? CleanUp : Changes;
    // An earlier version's clean-up removed the journal last but one, and
    // kept no backup; before the journal is made, nothing has been changed,
    // and an update's begins where the backup it replaces is there.
    empty_ = missing && IsEmptyFolder(work);
    if (empty_ && ComposeInstallPath<InstallPath::Marker>(marker, kInstallMarkerName) && ExistsAt(marker) &&
        ComposeInstallPath<InstallPath::BackupFolder>(backup) && !ExistsAt(backup))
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
    NoteFirstLeft(notes);
    return false;
}
