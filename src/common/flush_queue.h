// Makes many new files durable while the installation goes on. Each
// FlushFileBuffers waits for the disk; several threads flushing side by side
// let the file system write many files in one go instead of one wait per
// file, and the work that follows does not wait for them.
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

    // Queues the file at `path` to be flushed; never waits. Without threads,
    // or memory to queue it, flushes it at once. A file that is gone when its
    // turn comes counts as flushed: only the installation's own renames take
    // one away, and they put a durable file in its place.
    void Add(const WCHAR *path);
    // Waits, keeping the window responsive, until every file queued so far is
    // on disk. False when one could not be flushed (or opened to be).
    bool Finish();

private:
    static DWORD WINAPI Work(void *self);
    bool Take(WCHAR (&path)[kWalkPathChars]);
    bool Append(const WCHAR *path);

    static constexpr unsigned kThreads = 16;
    CRITICAL_SECTION lock_;
    ObjectHandle queued_, threads_[kThreads];
    // The queued paths one after another, each with its terminating zero;
    // those before `taken_` are flushed or being flushed.
    WCHAR *paths_ = nullptr;
    size_t used_ = 0, taken_ = 0, capacity_ = 0;
    unsigned pending_ = 0, busy_ = 0, started_ = 0;
    bool failed_ = false, stopping_ = false;
};
