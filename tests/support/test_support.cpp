#include "test_support.h"
#include "common/product.h"
#include "common/progress_log.h"
#include "common/state.h"
#include "programs.h"

std::wstring TestBinDir()
{
    std::wstring self = ModulePath();
    return self.substr(0, self.find_last_of(L'\\'));
}

static HKEY CreateTargetKey()
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTargetRegistryKey, 0, nullptr, 0,
                        KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
        abort();
    return key;
}

void DeleteTargetRegistry()
{
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kTargetRegistryKey, KEY_WOW64_32KEY, 0);
}

void SetTargetRegistry(RegValue state)
{
    DeleteTargetRegistry();
    if (state == RegValue::NoDefault) {
        HKEY key = CreateTargetKey();
        RegSetValueExW(key, L"Other", 0, REG_SZ, (const BYTE *)L"x", 4);
        RegCloseKey(key);
    }
}

void SetTargetRegistryBytes(const void *data, DWORD bytes)
{
    DeleteTargetRegistry();
    HKEY key = CreateTargetKey();
    RegSetValueExW(key, nullptr, 0, REG_SZ, (const BYTE *)data, bytes);
    RegCloseKey(key);
}

void SetTargetRegistry(const std::wstring &applicationPath)
{
    SetTargetRegistryBytes(applicationPath.c_str(), (DWORD)((applicationPath.size() + 1) * sizeof(WCHAR)));
}

void ResetProgramState()
{
    ResetLogForTesting();
    AttachLogView(nullptr);
    ZeroMemory(SetupDir, sizeof(SetupDir));
    ZeroMemory(TargetDir, sizeof(TargetDir));
    ZeroMemory(AboutText, sizeof(AboutText));
}
