// What mkpackage shows as it works: its lines on standard output, its errors
// on standard error, and the lines that show a long step is still moving.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <string>
#include "common/handles.h"

// Each writes `line` and a line end. A console gets the text as it is
// (WriteConsoleW), so that Cyrillic names read right in cmd.exe whatever its
// code page; a file or a pipe gets UTF-8.
void PrintOut(const std::wstring &line);
void PrintErr(const std::wstring &line);

// "12345 bytes", the way every size is shown.
std::wstring Bytes(uint64_t count);

// A long step shows a line at least this often, so that nobody takes it for
// hung.
constexpr DWORD kProgressMs = 1000;

// For a loop that reports as it goes: Due is true when a second has passed
// since the clock started or last said so.
class ProgressClock {
public:
    ProgressClock() : last_(GetTickCount()) {}
    bool Due()
    {
        DWORD now = GetTickCount();
        if (now - last_ < kProgressMs)
            return false;
        last_ = now;
        return true;
    }

private:
    DWORD last_;
};

// For a step mkpackage cannot look into while it runs (the encoder, the
// installer's own code, the zip writer): from its own thread, a line each
// second, "  <what>, N s...", until it goes out of scope. Without a thread it
// shows nothing, which costs only the lines.
class StillWorking {
public:
    explicit StillWorking(const std::wstring &what);
    ~StillWorking();
    StillWorking(const StillWorking &) = delete;
    StillWorking &operator=(const StillWorking &) = delete;

private:
    static DWORD WINAPI Run(void *self);
    std::wstring what_;
    DWORD start_;
    ObjectHandle stop_, thread_;
};
