#include "temp_dir.h"
#include "common/paths.h"

TempDir::TempDir()
{
    WCHAR base[MAX_PATH + 1];
    DWORD n = GetTempPathW(COUNTOF(base), base);
    if (n == 0 || n >= COUNTOF(base))
        return;
    std::wstring dir(base, n);
    if (dir.back() == L'\\')
        dir.pop_back();
    static unsigned counter;
    for (;;) {
        std::wstring candidate = dir + L"\\sibru-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(++counter);
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return;
    }
}

// A program that has just ended may hold a file in the folder a moment
// longer: Wine closes an ended process's handles only after its end is
// signalled, and on Windows a virus scanner may still be reading what it
// wrote. The removal is tried again for a while before the folder is left.
constexpr int kRemoveAttempts = 30;
constexpr DWORD kRemoveRetryMs = 100;

TempDir::~TempDir()
{
    if (!IsValid())
        return;
    DWORD error = GetLastError();
    for (int attempt = 1;; attempt++) {
        RemoveTree(path_);
        if (!PathPresent(path_) || attempt == kRemoveAttempts)
            break;
        Sleep(kRemoveRetryMs);
    }
    SetLastError(error);
}
