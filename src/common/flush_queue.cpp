/*
 * Takes paths from callers and flushes them to disk on worker threads. Add copies a path into one
 * shared buffer and raises a semaphore; a worker wakes in Take, copies the path out and flushes it
 * in Work, while Finish polls the counters until nothing is pending or busy. The buffer, counters
 * and flags change under lock_ once the workers run.
 */
#include "common/flush_queue.h"
#include "common/busy.h"
#include "common/changes.h"

FlushQueue::FlushQueue()
{
    InitializeCriticalSection(&lock_);
    queued_ = ObjectHandle(CreateSemaphoreW(nullptr, 0, MAXLONG, nullptr));
    // Without the semaphore started_ stays 0, which makes Add flush each path itself.
    if (!queued_.IsValid())
        return;
    for (unsigned i = 0; i < kThreads; i++) {
        threads_[i] = ObjectHandle(CreateThread(nullptr, 64 * 1024, Work, this, 0, nullptr));
        if (threads_[i].IsValid())
            started_++;
    }
}

FlushQueue::~FlushQueue()
{
    // The queue must be empty before stopping_ is set. One semaphore count per started thread then
    // wakes each of them to an empty queue, and the lock and buffer go only after the threads have
    // ended.
    Finish();
    EnterCriticalSection(&lock_);
    stopping_ = true;
    LeaveCriticalSection(&lock_);
    ReleaseSemaphore(queued_.Get(), started_, nullptr);
    for (ObjectHandle &thread : threads_)
        if (thread.IsValid())
            WaitForSingleObject(thread.Get(), INFINITE);
    DeleteCriticalSection(&lock_);
    if (paths_)
        HeapFree(GetProcessHeap(), 0, paths_);
}

// Adds `path` behind the queued ones, growing the space for them; called
// with the lock held.
bool FlushQueue::Append(const WCHAR *path)
{
    size_t chars = wcslen(path) + 1;
    if (used_ + chars > capacity_) {
        // Doubling keeps reallocations rare: a first path of 50 characters with its terminator
        // gets (0 + 50) * 2 + 4096 = 4196. On failure paths_ still holds the old block, so the
        // queued paths survive.
        size_t capacity = (used_ + chars) * 2 + 4096;
        void *grown = paths_ ? HeapReAlloc(GetProcessHeap(), 0, paths_, capacity * sizeof(WCHAR))
                             : HeapAlloc(GetProcessHeap(), 0, capacity * sizeof(WCHAR));
        if (!grown)
            return false;
        paths_ = static_cast<WCHAR *>(grown);
        capacity_ = capacity;
    }
    memcpy(paths_ + used_, path, chars * sizeof(WCHAR));
    used_ += chars;
    pending_++;
    return true;
}

void FlushQueue::Add(const WCHAR *path)
{
    EnterCriticalSection(&lock_);
    // The length limit guarantees that the copy in Take fits: at most 1023 characters and the
    // terminator.
    bool queued = started_ > 0 && wcslen(path) < kWalkPathChars && Append(path);
    LeaveCriticalSection(&lock_);
    if (queued) {
        ReleaseSemaphore(queued_.Get(), 1, nullptr);
    } else if (!FlushToDisk(path)) {
        EnterCriticalSection(&lock_);
        failed_ = true;
        LeaveCriticalSection(&lock_);
    }
}

bool FlushQueue::Take(WCHAR (&path)[kWalkPathChars])
{
    WaitForSingleObject(queued_.Get(), INFINITE);
    EnterCriticalSection(&lock_);
    bool got = pending_ > 0;
    if (got) {
        size_t chars = wcslen(paths_ + taken_) + 1;
        memcpy(path, paths_ + taken_, chars * sizeof(WCHAR));
        taken_ += chars;
        pending_--;
        // Raised under the same lock that lowers pending_, so Finish can't see both at zero while
        // a path is in hand.
        busy_++;
        // Once all are taken, the space is used again from its start.
        if (pending_ == 0)
            used_ = taken_ = 0;
    }
    LeaveCriticalSection(&lock_);
    return got;
}

DWORD WINAPI FlushQueue::Work(void *param)
{
    FlushQueue *q = static_cast<FlushQueue *>(param);
    WCHAR path[kWalkPathChars];
    for (;;) {
        if (!q->Take(path)) {
            EnterCriticalSection(&q->lock_);
            bool stop = q->stopping_;
            LeaveCriticalSection(&q->lock_);
            if (stop)
                return 0;
            continue;
        }
        // Flushed outside the lock, so that the workers overlap and Add isn't held up by the disk.
        bool ok = FlushToDisk(path) || GetLastError() == ERROR_FILE_NOT_FOUND;
        EnterCriticalSection(&q->lock_);
        if (!ok)
            q->failed_ = true;
        q->busy_--;
        LeaveCriticalSection(&q->lock_);
    }
}

bool FlushQueue::Finish()
{
    for (;;) {
        EnterCriticalSection(&lock_);
        bool idle = pending_ == 0 && busy_ == 0;
        // failed_ is never cleared: after one failure every later call returns false too.
        bool ok = !failed_;
        LeaveCriticalSection(&lock_);
        if (idle)
            return ok;
        KeepResponsive();
        Sleep(1);
    }
}
