// The patching step: the managed files rebuilt by the decoder from the
// package's deltas, beginning while the other steps run, and swapped in once
// every decoder has succeeded.
#pragma once
#include <windows.h>
#include "checks/package.h"
#include "common/changes.h"
#include "common/paths.h"
#include "install/decoder.h"
#include "install/report.h"
#include "install/transaction.h"

// The patching step's decodes: each managed file that has a delta is rebuilt
// by the decoder, in the work folder, from the file the target holds when
// patching begins; that file goes into the work folder as the original when
// the rebuilt one takes its place. The package is only read: one unpacked
// folder, or a read-only share, installs any number of machines, and none of
// it is needed afterwards. Only when every decoder has succeeded are the
// rebuilt files put in place. The decoders wait on the processor and the other steps on the disk,
// so a file whose source is final from the start (outside the Spanish folder,
// not replaced by the package's files) is rebuilt from the moment the
// transaction begins, while the other steps run. A file whose decoder cannot
// start then is left to the patching step, which starts it, reports what
// went wrong with any decoder, and swaps the results in, as without it.
class ResourcePatch {
public:
    ResourcePatch();
    ~ResourcePatch();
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
    bool Report(const FailedChange &changeFailure, Advice advice) const;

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

// The patching step itself, in the log: the decodes not started early
// started, every decoder waited for, the rebuilt files swapped in.
// What the user is advised to do about a file in use is `advice`.
bool PatchResources(Transaction &tx, ResourcePatch &patch, Advice advice = Advice::PressInstall);
