#include "test_support.h"
#include <tlhelp32.h>
#include "common/handles.h"
#include "common/product.h"
#include "common/progress_log.h"
#include "common/state.h"
#include "programs.h"

std::wstring TestBinDir()
{
    std::wstring self = ModulePath();
    return self.substr(0, self.find_last_of(L'\\'));
}

std::string VersionFixture()
{
    return ReadBytesOrEmpty(TestBinDir() + L"\\version_6_2_0_88.exe");
}

// Creates the key afresh, so that no value of an earlier case is left in it.
static bool CreateTargetKey(RegKey *key)
{
    DeleteTargetRegistry();
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTargetRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                           nullptr, key->Out(), nullptr) == ERROR_SUCCESS;
}

void DeleteTargetRegistry()
{
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kTargetRegistryKey, KEY_WOW64_32KEY, 0);
}

bool SetTargetRegistry(RegValue state)
{
    DeleteTargetRegistry();
    if (state == RegValue::Absent)
        return true;
    RegKey key;
    const WCHAR other[] = L"x";
    return CreateTargetKey(&key) &&
           RegSetValueExW(key.Get(), L"Other", 0, REG_SZ, (const BYTE *)other, sizeof(other)) == ERROR_SUCCESS;
}

bool SetTargetRegistryBytes(const void *data, DWORD bytes)
{
    RegKey key;
    return CreateTargetKey(&key) &&
           RegSetValueExW(key.Get(), nullptr, 0, REG_SZ, (const BYTE *)data, bytes) == ERROR_SUCCESS;
}

bool SetTargetRegistry(const std::wstring &applicationPath)
{
    return SetTargetRegistryBytes(applicationPath.c_str(), (DWORD)((applicationPath.size() + 1) * sizeof(WCHAR)));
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
    if (!snapshot.IsValid())
        return ids;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        if (!_wcsicmp(entry.szExeFile, image))
            ids.push_back(entry.th32ProcessID);
    }
    return ids;
}
