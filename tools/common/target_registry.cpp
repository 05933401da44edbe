#include "target_registry.h"
#include "common/handles.h"
#include "common/product.h"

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
