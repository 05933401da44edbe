#include "install/resource_patch.h"
#include "checks/install_paths.h"
#include "common/busy.h"
#include "common/messages.h"
#include "common/progress_log.h"
#include "install/obstacles.h"
#include "install/report.h"
#include "install/tree.h"

namespace {

// After a decoder failed: why, as the system or the decoder tells it.
void ReportDecoderFailure(const DecoderFailure &failure, const WCHAR *decoder, Advice advice)
{
    WCHAR line[kDecoderMessageChars + 64];
    Obstacle o;
    switch (failure.kind) {
    case DecoderFailure::StartFailed:
        // Running a program does not change it: a read-only decoder is no cause.
        if (ObstacleFromError(failure.code, decoder, &o) && o.kind != Obstacle::ReadOnly) {
            ReportObstacle(o, advice);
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
    case DecoderFailure::None:
    case DecoderFailure::Refused:
        return;
    }
    AppendLine(line);
}

} // namespace

ResourcePatch::ResourcePatch()
{
    composed_ = ComposeInstallPath<InstallPath::Decoder>(decoder_);
}

ResourcePatch::~ResourcePatch()
{
    SetSideWork(nullptr, nullptr);
}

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

bool ResourcePatch::Report(const FailedChange &changeFailure, Advice advice) const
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
        ReportDecoderFailure(batch_.Failure(failedRun_), decoder_, advice);
    else
        ReportCauseOfFailure(changeFailure, advice);
    return false;
}

bool PatchResources(Transaction &tx, ResourcePatch &patch, Advice advice)
{
    BeginStep(MSG_PATCH);
    patch.StartDecodes(tx);
    patch.WaitForDecodes();
    patch.SwapIn(tx);
    return patch.Report(tx.LastFailure(), advice);
}
