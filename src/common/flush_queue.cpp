#include "common/flush_queue.h"
#include "common/busy.h"
#include "common/changes.h"

FlushQueue::FlushQueue()
{
    InitializeCriticalSection(&lock_);
    queued_ = ObjectHandle(CreateSemaphoreW(nullptr, 0, kSlots, nullptr));
    free_ = ObjectHandle(CreateSemaphoreW(nullptr, kSlots, kSlots, nullptr));
    if (!queued_.IsValid() || !free_.IsValid())
        return;
    for (unsigned i = 0; i < kThreads; i++) {
        threads_[i] = ObjectHandle(CreateThread(nullptr, 64 * 1024, Work, this, 0, nullptr));
        if (threads_[i].IsValid())
            started_++;
    }
}

FlushQueue::~FlushQueue()
{
    Finish();
    EnterCriticalSection(&lock_);
    stopping_ = true;
    LeaveCriticalSection(&lock_);
    ReleaseSemaphore(queued_.Get(), started_, nullptr);
    for (ObjectHandle &thread : threads_)
        if (thread.IsValid())
            WaitForSingleObject(thread.Get(), INFINITE);
    DeleteCriticalSection(&lock_);
}

void FlushQueue::Add(const WCHAR *path)
{
    if (started_ == 0) {
        if (!FlushToDisk(path))
            failed_ = true;
        return;
    }
    WaitForSingleObject(free_.Get(), INFINITE);
    EnterCriticalSection(&lock_);
    if (!ComposePath(slots_[(head_ + count_) % kSlots], L"%s", path))
        failed_ = true;
    count_++;
    LeaveCriticalSection(&lock_);
    ReleaseSemaphore(queued_.Get(), 1, nullptr);
}

bool FlushQueue::Take(WCHAR (&path)[kWalkPathChars])
{
    WaitForSingleObject(queued_.Get(), INFINITE);
    EnterCriticalSection(&lock_);
    bool got = count_ > 0;
    if (got) {
        memcpy(path, slots_[head_], sizeof(path));
        head_ = (head_ + 1) % kSlots;
        count_--;
        busy_++;
    }
    LeaveCriticalSection(&lock_);
    if (got)
        ReleaseSemaphore(free_.Get(), 1, nullptr);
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
        bool ok = !path[0] || FlushToDisk(path);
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
        bool idle = count_ == 0 && busy_ == 0;
        bool ok = !failed_;
        LeaveCriticalSection(&lock_);
        if (idle)
            return ok;
        KeepResponsive();
        Sleep(1);
    }
}
