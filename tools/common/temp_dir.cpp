#include "temp_dir.h"
#include <stdlib.h>

TempDir::TempDir()
{
    WCHAR base[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, base);
    std::wstring dir(base, n);
    if (!dir.empty() && dir.back() == L'\\')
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
            abort();
    }
}
