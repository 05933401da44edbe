#include "install/install.h"
#include "checks/install_paths.h"
#include "checks/marker.h"
#include "checks/package.h"
#include "common/busy.h"
#include "common/changes.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/progress_log.h"
#include "common/state.h"
#include "install/decoder.h"
#include "install/obstacles.h"
#include "install/report.h"
#include "install/transaction.h"
#include "install/unfinished.h"
#include "install/tree.h"
#include "install/uninstall_key.h"

namespace {

// After a decoder failed: why, as the system or the decoder tells it.
void ReportDecoderFailure(const DecoderFailure &failure, const WCHAR *decoder)
{
    WCHAR line[kDecoderMessageChars + 64];
    Obstacle o;
    switch (failure.kind) {
    case DecoderFailure::StartFailed:
        // Running a program does not change it: a read-only decoder is no cause.
        if (ObstacleFromError(failure.code, decoder, &o) && o.kind != Obstacle::ReadOnly) {
            ReportObstacle(o);
            return;
        }
        wsprintfW(line, MSG_DECODER_NOT_STARTED(L"%lu"), failure.code);
        break;
    case DecoderFailure::Ended:
        // The system's codes read as its documentation gives them, in hex.
        wsprintfW(line, failure.code >= kSystemExitCodes ? MSG_DECODER_EXIT(L"0x%08lX") : MSG_DECODER_EXIT(L"%lu"),
                  failure.code);
        AppendLine(line);
        if (!failure.message[0])
            return;
        wsprintfW(line, MSG_DECODER_SAID(L"%s"), failure.message);
        break;
    case DecoderFailure::TimedOut:
        wsprintfW(line, MSG_DECODER_TIMEOUT(L"%lu"), kDecoderTimeoutMinutes);
        break;
    default:
        return;
    }
    AppendLine(line);
}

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
// take Sibelius itself for a leftover.
bool RegisterUninstall(Transaction &tx, EntryScope scope)
{
    WCHAR backup[kPathChars], setupCopy[kPathChars];
    InstallWrites writes;
    if (!ComposeInstallPath<InstallPath::BackupFolder>(backup) ||
        !ComposeInstallPath<InstallPath::BackupEntry>(setupCopy, kSetupCopyName) || !MeasureInstallWrites(&writes))
        return false;
    return tx.AddUninstallKey(scope, {backup, setupCopy, static_cast<DWORD>((writes.target + 1023) / 1024)});
}

} // namespace

bool RebuildLanguageFolder(const WCHAR *english, const WCHAR *spanish)
{
    WCHAR plugins[kWalkPathChars];
    return ComposePath(plugins, L"%s\\%s", spanish, kPluginsFolder) && CopyTree(english, spanish) &&
           ClearTree(plugins, true, true);
}

namespace {

// The patching step's decodes: each managed file that has a delta is rebuilt
// by the decoder, in the work folder, from the file the target holds when
// patching begins; that file goes into the work folder as the original when
// the rebuilt one takes its place. The package is only read: one unpacked
// folder, or a read-only share, installs any number of machines, and none of
// it is needed afterwards. Only when every decoder has succeeded are the rebuilt files put in
// place. The decoders wait on the processor and the other steps on the disk,
// so a file whose source is final from the start (outside the Spanish folder,
// not replaced by the package's files) is rebuilt from the moment the
// transaction begins, while the other steps run. A file whose decoder cannot
// start then is left to the patching step, which starts it, reports what
// went wrong with any decoder, and swaps the results in, as without it.
class ResourcePatch {
public:
    ResourcePatch() { composed_ = ComposeInstallPath<InstallPath::Decoder>(decoder_); }
    ~ResourcePatch() { SetSideWork(nullptr, nullptr); }
    ResourcePatch(const ResourcePatch &) = delete;
    ResourcePatch &operator=(const ResourcePatch &) = delete;

    // Starts the decoders of the files whose source is final, in list
    // order, as many at a time as there are processors; the others follow
    // as those end, while the steps walk their trees.
    void StartEarly(Transaction &tx);
    // Ends every decoder and waits for it: none may still write into the
    // work folder while it is undone or removed.
    void End();

    // Starts a decoder for each file not started early, in list order;
    // stops at the first file that cannot be changed.
    void StartDecodes(Transaction &tx);
    // Waits for every decoder started, even after a failure, so that none is
    // still writing while the changes are undone.
    void WaitForDecodes();
    // Puts the rebuilt files in place, once every decoder has succeeded.
    void SwapIn(Transaction &tx);
    // Ends the step in the log: on a failure, the file and why, the decoder's
    // failure or else the change's that failed.
    bool Report(const FailedChange &changeFailure) const;

private:
    bool Failed() const { return failedFile_ != kManagedFileCount; }
    // Rebuilds `file` from `source` into the work path readied for the next
    // run, queued when `early`, else started at once. False, with the run's
    // index in failedRun_ when it is not early, when it cannot run.
    bool Decode(const PatchedFile &file, const WCHAR *source, bool early);
    // Beside the copy, one processor is left to it: under Wine, where every
    // file operation costs processor time in its server, decoders on every
    // processor slowed the copy by more than they saved.
    static void StartQueued(void *patch) { static_cast<ResourcePatch *>(patch)->batch_.StartQueued(1); }

    WCHAR decoder_[kPathChars];
    bool composed_;
    struct Rebuilt {
        size_t file;             // index in ManagedFiles
        WCHAR built[kPathChars];
    } rebuilt_[kManagedFileCount];  // by the decoder's run
    size_t count_ = 0;
    bool early_[kManagedFileCount] = {};  // by index in ManagedFiles
    // The first managed file, in list order, that could not be changed, and
    // the decoder's run that failed for it, if one did.
    size_t failedFile_ = kManagedFileCount, failedRun_ = kManagedFileCount;
    DecoderBatch batch_;
};

void ResourcePatch::StartEarly(Transaction &tx)
{
    ForEachPatchedFile([&](const PatchedFile &file) {
        // The decoder holds its source against deleting: whether the file
        // can be replaced is asked before it starts.
        WCHAR laidOver[kPathChars];
        if (!PathBelow(file.name, kSpanishFolder) &&
            ComposeInstallPath<InstallPath::FilesEntry>(laidOver, file.name) && !ExistsAt(laidOver) &&
            composed_ && CanRemove(file.target) && tx.NewWorkPath(rebuilt_[count_].built))
            early_[file.index] = Decode(file, file.target, true);
        return true;
    });
    StartQueued(this);
    SetSideWork(StartQueued, this);
}

void ResourcePatch::End()
{
    SetSideWork(nullptr, nullptr);
    batch_.EndAll();
}

void ResourcePatch::StartDecodes(Transaction &tx)
{
    SetSideWork(nullptr, nullptr);
    failedFile_ = ForEachPatchedFile([&](const PatchedFile &file) {
        if (early_[file.index])
            return true;
        // A decoder reads its source letting nobody write to it, not even to
        // flush it: a file of the new language folder must have reached the
        // disk before a decoder reads it.
        if (PathBelow(file.name, kSpanishFolder) && !tx.Flushed())
            return false;
        // The decoder holds its source against deleting: whether the file
        // can be replaced is asked before it starts.
        return composed_ && CanRemove(file.target) && tx.NewWorkPath(rebuilt_[count_].built) &&
               Decode(file, file.target, false);
    });
}

bool ResourcePatch::Decode(const PatchedFile &file, const WCHAR *source, bool early)
{
    Rebuilt &r = rebuilt_[count_];
    r.file = file.index;
    if (early ? batch_.Queue(decoder_, source, file.delta, r.built)
              : batch_.Start(decoder_, source, file.delta, r.built)) {
        count_++;
        return true;
    }
    if (!early)
        failedRun_ = count_;
    return false;
}

void ResourcePatch::WaitForDecodes()
{
    if (batch_.WaitAll())
        return;
    // The runs did not start in list order: the first file that failed is
    // looked for among all of them.
    for (size_t k = 0; k < count_; k++) {
        if (batch_.Failure(k).kind != DecoderFailure::None && rebuilt_[k].file < failedFile_) {
            failedFile_ = rebuilt_[k].file;
            failedRun_ = k;
        }
    }
}

// In list order, whatever order the decoders ran in: the journal, and an
// undo that stops half-way, name them as they always have.
void ResourcePatch::SwapIn(Transaction &tx)
{
    for (size_t file = 0; file < kManagedFileCount && !Failed(); file++) {
        for (size_t k = 0; k < count_; k++) {
            if (rebuilt_[k].file == file &&
                (!FlushToDisk(rebuilt_[k].built) || !tx.Replace(ManagedFiles[file], rebuilt_[k].built)))
                failedFile_ = file;
        }
    }
}

bool ResourcePatch::Report(const FailedChange &changeFailure) const
{
    if (!Failed()) {
        AppendLine(StepOk);
        return true;
    }
    AppendLine(StepFailed);
    WCHAR detail[kPathChars + 64];
    if (ComposePath(detail, MSG_PATCH_FAILED(L"%s"), ManagedFiles[failedFile_]))
        AppendLine(detail);
    if (failedRun_ != kManagedFileCount && batch_.Failure(failedRun_).kind != DecoderFailure::Refused)
        ReportDecoderFailure(batch_.Failure(failedRun_), decoder_);
    else
        ReportCauseOfFailure(changeFailure);
    return false;
}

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
    if (FindInstallObstacle(obstacle, entry))
        return BuildEnd::Stopped;
    bool ok = ExistsAt(spanish) && tx.Begin();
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
// anything did, goes in `obstacle`.
bool PrepareLanguageFolder(Transaction &tx, ResourcePatch &patch, EntryScope *entry, Obstacle &obstacle)
{
    BeginStep(MSG_PREPARE);
    WCHAR spanish[kPathChars], english[kPathChars], built[kPathChars];
    if (!ComposeInstallPath<InstallPath::LanguageFolder>(spanish, kSpanishFolder) ||
        !ComposeInstallPath<InstallPath::LanguageFolder>(english, kEnglishFolder)) {
        AppendLine(StepFailed);
        return false;
    }
    BuildEnd end = BuildLanguageFolder(tx, patch, spanish, english, built, &obstacle, entry);
    bool ok = end == BuildEnd::Built && tx.Replace(kSpanishFolder, built) && tx.FlushFolder(kSpanishFolder);
    AppendLine(ok ? StepOk : StepFailed);
    if (end == BuildEnd::Stopped)
        ReportObstacle(obstacle);
    else if (!ok)
        ReportCauseOfFailure(tx.LastFailure());
    return ok;
}

bool PatchResources(Transaction &tx, ResourcePatch &patch)
{
    BeginStep(MSG_PATCH);
    patch.StartDecodes(tx);
    patch.WaitForDecodes();
    patch.SwapIn(tx);
    return patch.Report(tx.LastFailure());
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

} // namespace

// The package's ready-made files are laid over the whole target folder.
bool CopyPackageFiles(Transaction &tx)
{
    BeginStep(MSG_COPY);
    WCHAR files[kPathChars];
    bool ok = ComposeInstallPath<InstallPath::FilesFolder>(files) && LayOver(tx, files, L"");
    AppendLine(ok ? StepOk : StepFailed);
    if (!ok)
        ReportCauseOfFailure(tx.LastFailure());
    return ok;
}

bool PatchResources(Transaction &tx)
{
    ResourcePatch patch;
    return PatchResources(tx, patch);
}

InstallResult RunInstall(bool registered)
{
    Transaction tx;
    ResourcePatch patch;
    EntryScope entry = EntryScope::Machine;
    Obstacle stopped;
    if (PrepareLanguageFolder(tx, patch, registered ? &entry : nullptr, stopped) && CopyPackageFiles(tx) &&
        PatchResources(tx, patch) && LeaveInstallMarker(tx) && (!registered || RegisterUninstall(tx, entry)) &&
        tx.Commit()) {
        AppendLine(L"");
        AppendLine(MSG_INSTALLED);
        AppendLine(MSG_CHOOSE_LANGUAGE);
        AppendLine(MSG_LANGUAGE_MENU);
        return InstallResult::Installed;
    }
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
    AppendLine(MSG_INSTALL_FAILED);
    if (!undone)
        return InstallResult::Incomplete;
    AppendLine(MSG_UNCHANGED);
    if (inUse)
        return InstallResult::FileInUse;
    return changed ? InstallResult::RolledBack : InstallResult::NothingChanged;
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
