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
