// Makes many new files durable at once. Each FlushFileBuffers waits for the
// disk; several threads flushing side by side, while the files are still
// being written, let the file system write them in one go instead of one
// wait per file.
#pragma once
#include <windows.h>
#include "common/handles.h"
#include "common/paths.h"

class FlushQueue {
public:
    FlushQueue();
    ~FlushQueue();   // waits for what is queued
    FlushQueue(const FlushQueue &) = delete;
    FlushQueue &operator=(const FlushQueue &) = delete;

    // Queues the file at `path` to be flushed; waits while the queue is full.
    // Without threads (they could not be started) flushes it at once.
    void Add(const WCHAR *path);
    // Waits until every file queued so far is on disk. False when one could
    // not be flushed (or opened to be).
    bool Finish();

private:
    static DWORD WINAPI Work(void *self);
    bool Take(WCHAR (&path)[kWalkPathChars]);

    static constexpr unsigned kThreads = 16, kSlots = 64;
    CRITICAL_SECTION lock_;
    ObjectHandle queued_, free_, threads_[kThreads];
    WCHAR slots_[kSlots][kWalkPathChars];
    unsigned head_ = 0, count_ = 0, busy_ = 0, started_ = 0;
    bool failed_ = false, stopping_ = false;
};
