/*
 * Paths to fixtures and built programs are derived from the running program's own path, so the
 * current directory does not matter; the rest resets global state and searches a process snapshot.
 */
#include "test_support.h"
#include <tlhelp32.h>
#include "common/handles.h"
#include "common/progress_log.h"
#include "common/state.h"
#include "programs.h"

std::wstring TestBinDir()
{
    std::wstring self = ModulePath();
    return self.substr(0, self.find_last_of(L'\\'));
}

std::wstring BuildDir()
{
    return TestBinDir() + L"\\..\\..";
}

std::string VersionFixture()
{
    return ReadBytesOrEmpty(TestBinDir() + L"\\version_6_2_0_88.exe");
}

std::string RunningProgramBytes()
{
    // Read from disk on the first call only; later calls copy the kept bytes.
    static const std::string bytes = ReadBytesOrEmpty(ModulePath());
    return bytes;
}

void ResetProgramState()
{
    ResetLogForTesting();
    DetachLogViews();
    ZeroMemory(SetupDir, sizeof(SetupDir));
    ZeroMemory(TargetDir, sizeof(TargetDir));
    ZeroMemory(AboutText, sizeof(AboutText));
}

std::vector<DWORD> ProcessesNamed(const wchar_t *image)
{
    std::vector<DWORD> ids;
    ObjectHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    // A failed snapshot looks the same to the caller as no match.
    if (!snapshot.IsValid())
        return ids;
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless dwSize is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        if (!_wcsicmp(entry.szExeFile, image))
            ids.push_back(entry.th32ProcessID);
    }
    return ids;
}
