// The package's decoder, xdelta3.exe, run to rebuild files from their deltas.
#pragma once
#include <windows.h>
#include "checks/package.h"
#include "common/handles.h"

// Decoders started side by side, no more of them at a time than there are
// processors. They run in a job object, so that they end with the installer
// however it ends: a decoder left running would write into a target that the
// next start is putting back.
class DecoderBatch {
public:
    DecoderBatch();
    ~DecoderBatch() = default;
    DecoderBatch(const DecoderBatch &) = delete;
    DecoderBatch &operator=(const DecoderBatch &) = delete;

    // Starts `decoder` writing `output` from `source` and `delta`, hidden,
    // with nothing inherited. When every slot is busy it first waits for the
    // oldest decoder. False when this one could not be started.
    bool Start(const WCHAR *decoder, const WCHAR *source, const WCHAR *delta, const WCHAR *output);

    // Waits for every decoder started. False when one failed, ran out of
    // time or could not be started; `firstFailed` is then the lowest index,
    // in start order, of those.
    bool WaitAll(size_t *firstFailed);

private:
    void WaitOldest();

    ObjectHandle job_;
    ObjectHandle processes_[kManagedFileCount];
    bool failed_[kManagedFileCount] = {};
    size_t started_ = 0, finished_ = 0, slots_ = 1;
};
