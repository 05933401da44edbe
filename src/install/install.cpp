#include "install/install.h"
#include "checks/install_paths.h"
#include "checks/marker.h"
#include "checks/package.h"
#include "checks/version.h"
#include "common/busy.h"
#include "common/changes.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/progress_log.h"
#include "common/state.h"
#include "install/journal.h"
#include "install/obstacles.h"
#include "install/removal.h"
#include "install/report.h"
#include "install/resource_patch.h"
#include "install/transaction.h"
#include "install/unfinished.h"
#include "install/tree.h"
#include "install/uninstall_key.h"

// Install's three steps, in the order they run: the new language folder built
// beside the Spanish one and swapped in, the package's files laid over the
// target, the managed files rebuilt (install/resource_patch); then the marker,
// the entry in "Programs and Features" and the commit, all in one
// transaction, undone as a whole when any of it fails. And at start-up, the
// installation that an earlier run did not see to its end.

namespace {

// The marker goes in with the rest: undone with it, and on disk before the
// commit. Without it the next start would take the translated program for a
// damaged one, so an installation that cannot leave it fails.
bool LeaveInstallMarker(Transaction &tx)
{
    return tx.AddFile(kInstallMarkerName, kInstallMarkerBytes, sizeof(kInstallMarkerBytes));
}

// The entry in "Programs and Features" goes in with the rest too, and points
// at the setup.exe the backup will hold. Its size is what the installation
// adds to the disk: what it writes there, the backup with it. Its location
// is the backup, the one folder that is the translation's alone: tools that
// look for what an uninstaller left behind search that folder, and must not
// take Sibelius itself for a leftover. Its version is the translation's; a
// package without one shows the installer's, as installers did before
// translations had versions.
bool RegisterUninstall(Transaction &tx, EntryScope scope, const TranslationVersion &version)
{
    WCHAR backup[kPathChars], setupCopy[kPathChars], text[kVersionChars];
    InstallWrites writes;
    if (!ComposeInstallPath<InstallPath::BackupFolder>(backup) ||
        !ComposeInstallPath<InstallPath::BackupEntry>(setupCopy, kSetupCopyName) || !MeasureInstallWrites(&writes))
        return false;
    FormatVersion(version, text);
    return tx.AddUninstallKey(scope, {version.known ? text : kInstallerVersionText, backup, setupCopy,
                                      static_cast<DWORD>((writes.target + 1023) / 1024)});
}

} // namespace

bool RebuildLanguageFolder(const WCHAR *english, const WCHAR *spanish)
{
    WCHAR plugins[kWalkPathChars];
    return ComposePath(plugins, L"%s\\%s", spanish, kPluginsFolder) && CopyTree(english, spanish) &&
           ClearTree(plugins, TreeRoot::Keep, ReadOnlyFiles::Delete);
}

namespace {

enum class BuildEnd { Built, Failed, Stopped };

// What would stop the installation is looked for before anything of it
// changes; then nothing has to be undone and Install may be pressed again.
// The old folder is removed once the installation is complete, so all of it
// must be removable: that look goes on while the new folder is built at
// `built` in the work folder, which is all there is to discard if it fails,
// with the decoders of `patch` that start as it begins. Stopped, with
// `obstacle` set, when either look found one. The place of the entry in
// "Programs and Features" is chosen here too, unless `entry` is null.
BuildEnd BuildLanguageFolder(Transaction &tx, ResourcePatch &patch, const WCHAR *spanish, const WCHAR *english,
                             WCHAR (&built)[kPathChars], Obstacle *obstacle, EntryScope *entry)
{
    FolderRemovalCheck removal(spanish);
    // An update has looked, and begun, as it took the older translation away.
    bool begun = tx.Active();
    if (!begun && FindInstallObstacle(obstacle, entry))
        return BuildEnd::Stopped;
    bool ok = ExistsAt(spanish) && (begun || tx.Begin());
    if (ok)
        patch.StartEarly(tx);
    ok = ok && tx.NewWorkPath(built) && RebuildLanguageFolder(english, built);
    if (removal.Found(obstacle)) {
        patch.End();
        tx.Discard();
        return BuildEnd::Stopped;
    }
    return ok ? BuildEnd::Built : BuildEnd::Failed;
}

// The translation takes the Spanish folder's place: a copy of the English one
// whose Plugins folder is empty, built in the work folder and swapped in whole.
// Its thousands of files then go to the disk while the other steps run, and
// so do the decoders of `patch`. What stopped it before any change, if
// anything did, goes in `obstacle`. The package's version is read first, once:
// the installation records what it read then.
bool PrepareLanguageFolder(Transaction &tx, ResourcePatch &patch, EntryScope *entry, Obstacle &obstacle,
                           TranslationVersion *version, Advice advice)
{
    BeginStep(MSG_PREPARE);
    WCHAR spanish[kPathChars], english[kPathChars], built[kPathChars];
    bool versionRead = ReadPackageVersion(version);
    if (!versionRead || !ComposeInstallPath<InstallPath::LanguageFolder>(spanish, kSpanishFolder) ||
        !ComposeInstallPath<InstallPath::LanguageFolder>(english, kEnglishFolder)) {
        AppendLine(StepFailed);
        // Damaged since the start-up's check.
        if (!versionRead) {
            AppendLine(MSG_VERSION_DAMAGED);
            AppendLine(MSG_UNPACK_WHOLE);
        }
        return false;
    }
    BuildEnd end = BuildLanguageFolder(tx, patch, spanish, english, built, &obstacle, entry);
    bool ok = end == BuildEnd::Built && tx.Replace(kSpanishFolder, built) && tx.FlushFolder(kSpanishFolder);
    AppendLine(ok ? StepOk : StepFailed);
    if (end == BuildEnd::Stopped)
        ReportObstacle(obstacle, advice);
    else if (!ok)
        ReportCauseOfFailure(tx.LastFailure(), advice);
    return ok;
}

// Lays the package folder `source` over the target folder `name` (relative
// to TargetDir, empty for the target folder itself): new folders and files
// are added, files of the same name replaced.
bool LayOver(Transaction &tx, const WCHAR *source, const WCHAR *name)
{
    return ForEachEntry(source, [&](const WIN32_FIND_DATAW &entry, const WCHAR *sourceChild) {
        WCHAR child[kWalkPathChars], target[kWalkPathChars];
        bool composed = (*name ? ComposePath(child, L"%s\\%s", name, entry.cFileName)
                               : ComposePath(child, L"%s", entry.cFileName)) &&
                        ComposeInstallPath<InstallPath::TargetEntry>(target, child);
        if (!composed)
            return false;
        bool folderThere = IsFolderAt(target);
        bool nothingThere = !folderThere && !ExistsAt(target);
        // A file where the package has a folder is the user's: it stops the
        // installation before anything is written about it.
        if (IsFolder(entry.dwFileAttributes))
            return (folderThere || (nothingThere && tx.CreateFolder(child))) && LayOver(tx, sourceChild, child);
        if (nothingThere)
            return tx.AddFile(child, sourceChild);
        WCHAR built[kPathChars];
        // Flushed at once: the copy is renamed into place right after.
        return !folderThere && tx.NewWorkPath(built) && ChangeCopy(sourceChild, built, false) &&
               tx.Replace(child, built);
    });
}

// The package's ready-made files are laid over the whole target folder.
bool CopyPackageFiles(Transaction &tx, Advice advice)
{
    BeginStep(MSG_COPY);
    WCHAR files[kPathChars];
    bool ok = ComposeInstallPath<InstallPath::FilesFolder>(files) && LayOver(tx, files, L"");
    AppendLine(ok ? StepOk : StepFailed);
    if (!ok)
        ReportCauseOfFailure(tx.LastFailure(), advice);
    return ok;
}

// Install's steps, after what an update does first, up to the commit.
bool InstallSteps(Transaction &tx, ResourcePatch &patch, EntryScope *entry, Obstacle &stopped,
                  TranslationVersion *version, Advice advice)
{
    return PrepareLanguageFolder(tx, patch, entry, stopped, version, advice) && CopyPackageFiles(tx, advice) &&
           PatchResources(tx, patch, advice) && LeaveInstallMarker(tx) &&
           (!entry || RegisterUninstall(tx, *entry, *version));
}

// After a failed installation or update, whose summary is `failed`: its
// changes undone, and how it ended.
InstallResult EndFailed(Transaction &tx, ResourcePatch &patch, const Obstacle &stopped, const WCHAR *failed)
{
    // No decoder started early may still write into the work folder while
    // the changes are undone.
    patch.End();
    // Read before the rollback, which starts its own record of failures.
    bool inUse = stopped.InUseByAnother() || FailedOnFileInUse(tx.LastFailure());
    // Before the first change there is nothing to undo: the work folder, if
    // made, goes without a word unless it cannot.
    bool changed = tx.Active() && tx.Changed();
    bool undone = true;
    if (changed) {
        BeginStep(MSG_UNDO);
        undone = tx.Rollback();
        AppendLine(undone ? StepOk : StepFailed);
        if (!undone)
            ReportNotRestored(tx.Report());
    } else if (!tx.Discard()) {
        undone = false;
        ReportNotDiscarded(tx.Report());
    }
    AppendLine(L"");
    AppendLine(failed);
    if (!undone)
        return InstallResult::Incomplete;
    AppendLine(MSG_UNCHANGED);
    if (inUse)
        return InstallResult::FileInUse;
    return changed ? InstallResult::RolledBack : InstallResult::NothingChanged;
}

} // namespace

InstallResult RunInstall(Registration registration)
{
    const bool registered = registration == Registration::Registered;
    Transaction tx;
    ResourcePatch patch;
    EntryScope entry = EntryScope::Machine;
    Obstacle stopped;
    TranslationVersion version;
    if (InstallSteps(tx, patch, registered ? &entry : nullptr, stopped, &version, Advice::PressInstall) &&
        tx.Commit(version)) {
        AppendLine(L"");
        AppendLine(MSG_INSTALLED);
        AppendLine(MSG_CHOOSE_LANGUAGE);
        AppendLine(MSG_LANGUAGE_MENU);
        return InstallResult::Installed;
    }
    return EndFailed(tx, patch, stopped, MSG_INSTALL_FAILED);
}

InstallResult RunUpdate()
{
    Transaction tx;
    ResourcePatch patch;
    EntryScope entry = EntryScope::Machine;
    Obstacle stopped;
    TranslationVersion version;
    // Held until the commit, which takes the older backup away.
    Journal older;
    bool ok = TakeOlderTranslationAway(tx, older, &entry, &stopped) &&
              InstallSteps(tx, patch, &entry, stopped, &version, Advice::PressUpdate);
    older.Close();
    if (ok && tx.Commit(version)) {
        WCHAR text[kVersionChars], line[kVersionChars + 96];
        FormatVersion(version, text);
        wsprintfW(line, MSG_UPDATED(L"%s"), text);
        AppendLine(L"");
        AppendLine(line);
        return InstallResult::Installed;
    }
    return EndFailed(tx, patch, stopped, MSG_UPDATE_FAILED);
}

bool RecoverInterruptedInstall()
{
    UnfinishedInstall unfinished;
    switch (unfinished.Find()) {
    case UnfinishedInstall::None:
        return true;
    case UnfinishedInstall::CleanUp: {
        // The installation is complete: its work folder becomes its backup
        // at the next start, and this one goes on.
        BeginStep(MSG_FINISH);
        bool ok = unfinished.FinishCleanUp();
        AppendLine(ok ? StepOk : StepFailed);
        if (!ok)
            ReportNotRenamed(unfinished.Report());
        return true;
    }
    case UnfinishedInstall::Changes:
        break;
    }
    BeginStep(MSG_RECOVER);
    bool ok = unfinished.Undo();
    AppendLine(ok ? StepOk : StepFailed);
    if (!ok)
        ReportNotRestored(unfinished.Report());
    return ok;
}
