// Owners for the handles the program opens, so that no early return leaks one.
#pragma once
#include <windows.h>

class FindHandle {
public:
    explicit FindHandle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~FindHandle() { Close(); }
    FindHandle(const FindHandle &) = delete;
    FindHandle &operator=(const FindHandle &) = delete;
    bool IsValid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return h_; }
    // Closes the search and keeps the error the last search call left behind.
    void Close()
    {
        if (IsValid()) {
            DWORD err = GetLastError();
            FindClose(h_);
            SetLastError(err);
        }
        h_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE h_;
};

// Kernel object handles: files, processes, threads.
class ObjectHandle {
public:
    explicit ObjectHandle(HANDLE h = nullptr) : h_(h) {}
    ~ObjectHandle() { Close(); }
    ObjectHandle(const ObjectHandle &) = delete;
    ObjectHandle &operator=(const ObjectHandle &) = delete;
    ObjectHandle(ObjectHandle &&o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    ObjectHandle &operator=(ObjectHandle &&o) noexcept
    {
        if (this != &o) {
            Close();
            h_ = o.h_;
            o.h_ = nullptr;
        }
        return *this;
    }
    bool IsValid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return h_; }
    void Close()
    {
        if (IsValid())
            CloseHandle(h_);
        h_ = nullptr;
    }

private:
    HANDLE h_;
};

class RegKey {
public:
    RegKey() = default;
    ~RegKey() { if (h_) RegCloseKey(h_); }
    RegKey(const RegKey &) = delete;
    RegKey &operator=(const RegKey &) = delete;
    HKEY *Out() { return &h_; }
    HKEY Get() const { return h_; }

private:
    HKEY h_ = nullptr;
};

// A block of memory from the process heap.
class HeapBlock {
public:
    explicit HeapBlock(size_t bytes) : p_(bytes ? HeapAlloc(GetProcessHeap(), 0, bytes) : nullptr) {}
    ~HeapBlock() { if (p_) HeapFree(GetProcessHeap(), 0, p_); }
    HeapBlock(const HeapBlock &) = delete;
    HeapBlock &operator=(const HeapBlock &) = delete;
    void *Get() const { return p_; }
    // Gives up the block for a new one of `bytes`; false when there is no room.
    bool Reset(size_t bytes)
    {
        if (p_)
            HeapFree(GetProcessHeap(), 0, p_);
        p_ = HeapAlloc(GetProcessHeap(), 0, bytes);
        return p_ != nullptr;
    }

    // Makes the block `bytes` long, keeping its content; false, the block as
    // it was, when there is no room.
    bool Grow(size_t bytes)
    {
        void *p = p_ ? HeapReAlloc(GetProcessHeap(), 0, p_, bytes) : HeapAlloc(GetProcessHeap(), 0, bytes);
        if (p)
            p_ = p;
        return p != nullptr;
    }

private:
    void *p_;
};

// An icon loaded for the program's own use. Shared icons (LoadIcon,
// LR_SHARED) belong to the system and are never held in one.
class IconHandle {
public:
    explicit IconHandle(HICON h = nullptr) : h_(h) {}
    ~IconHandle() { if (h_) DestroyIcon(h_); }
    IconHandle(const IconHandle &) = delete;
    IconHandle &operator=(const IconHandle &) = delete;
    HICON Get() const { return h_; }

private:
    HICON h_;
};
