#include "install/uninstall_key.h"
#include <stdint.h>
#include "checks/crc32.h"
#include "common/changes.h"
#include "common/paths.h"
#include "common/product.h"

namespace {

constexpr REGSAM kView = KEY_WOW64_32KEY;
// Room for the values of an entry in "Programs and Features", which are
// short texts and numbers; a key that holds more fails Install, unchanged.
constexpr DWORD kSavedBytes = 64 * 1024;
constexpr DWORD kValueNameChars = 256;
constexpr DWORD kHeadBytes = 3 * sizeof(DWORD);

LONG CreateKey(RegKey &key)
{
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUninstallRegistryKey, 0, nullptr, 0,
                           KEY_QUERY_VALUE | KEY_SET_VALUE | kView, nullptr, key.Out(), nullptr);
}

// Removes every value of the key.
LONG ClearValues(HKEY key)
{
    for (;;) {
        WCHAR name[kValueNameChars];
        DWORD chars = COUNTOF(name);
        LONG status = RegEnumValueW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (status != ERROR_SUCCESS || (status = RegDeleteValueW(key, name)) != ERROR_SUCCESS)
            return status;
    }
}

LONG SetValue(HKEY key, const WCHAR *name, DWORD type, const void *data, DWORD bytes)
{
    return RegSetValueExW(key, name, 0, type, static_cast<const BYTE *>(data), bytes);
}

LONG SetText(HKEY key, const WCHAR *name, const WCHAR *text)
{
    return SetValue(key, name, REG_SZ, text, static_cast<DWORD>((wcslen(text) + 1) * sizeof(WCHAR)));
}

} // namespace

bool UninstallKeyExists()
{
    RegKey key;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallRegistryKey, 0, KEY_QUERY_VALUE | kView, key.Out()) !=
           ERROR_FILE_NOT_FOUND;
}

bool WriteUninstallKey(const UninstallEntry &entry)
{
    WCHAR uninstall[kPathChars + 16], quiet[kPathChars + 20], date[16];
    wsprintfW(uninstall, L"\"%s\" /UNINSTALL", entry.setupCopy);
    wsprintfW(quiet, L"%s /S", uninstall);
    SYSTEMTIME today;
    GetLocalTime(&today);
    wsprintfW(date, L"%04u%02u%02u", today.wYear, today.wMonth, today.wDay);
    const struct {
        const WCHAR *name, *text;
    } texts[] = {
        {L"DisplayName", kInstallerCaption},     {L"DisplayVersion", kInstallerVersionText},
        {L"Publisher", kInstallerAuthor},        {L"InstallLocation", entry.location},
        {L"DisplayIcon", entry.icon},            {L"InstallDate", date},
        {L"UninstallString", uninstall},         {L"QuietUninstallString", quiet},
    };
    const struct {
        const WCHAR *name;
        DWORD number;
    } numbers[] = {{L"EstimatedSize", entry.estimatedKb}, {L"NoModify", 1}, {L"NoRepair", 1}};
    return ChangeRegistry(kUninstallRegistryKey, [&] {
        RegKey key;
        LONG status = CreateKey(key);
        if (status == ERROR_SUCCESS)
            status = ClearValues(key.Get());
        for (const auto &t : texts) {
            if (status == ERROR_SUCCESS)
                status = SetText(key.Get(), t.name, t.text);
        }
        for (const auto &n : numbers) {
            if (status == ERROR_SUCCESS)
                status = SetValue(key.Get(), n.name, REG_DWORD, &n.number, sizeof(n.number));
        }
        return status;
    });
}

bool DeleteUninstallKey()
{
    return ChangeRegistry(kUninstallRegistryKey, [] {
        RegKey parent;
        LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallRegistryFolder, 0, KEY_QUERY_VALUE | kView,
                                    parent.Out());
        if (status == ERROR_SUCCESS)
            status = RegDeleteKeyW(parent.Get(), kUninstallRegistryName);
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    });
}

bool SaveUninstallValues(HeapBlock &saved, DWORD *size)
{
    RegKey key;
    if (!saved.Reset(kSavedBytes)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    BYTE *base = static_cast<BYTE *>(saved.Get());
    DWORD used = 0;
    LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallRegistryKey, 0, KEY_QUERY_VALUE | kView, key.Out());
    for (DWORD i = 0; status == ERROR_SUCCESS; i++) {
        WCHAR name[kValueNameChars];
        DWORD chars = COUNTOF(name), type = 0;
        // Room for the value's head, its name and the CRC after it.
        DWORD reserved = kHeadBytes + sizeof(name) + sizeof(uint32_t);
        DWORD dataBytes = kSavedBytes - used > reserved ? kSavedBytes - used - reserved : 0;
        BYTE *record = base + used;
        status = RegEnumValueW(key.Get(), i, name, &chars, nullptr, &type, record + kHeadBytes, &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS) {
            uint32_t crc = Crc32Update(0, base, used);
            memcpy(base + used, &crc, sizeof(crc));
            *size = used + sizeof(crc);
            return true;
        }
        const DWORD head[3] = {type, dataBytes, chars};
        memcpy(record, head, kHeadBytes);
        memcpy(record + kHeadBytes + dataBytes, name, chars * sizeof(WCHAR));
        used += kHeadBytes + dataBytes + chars * sizeof(WCHAR);
    }
    SetLastError(static_cast<DWORD>(status));
    return false;
}

bool ReadSavedValues(const WCHAR *path, HeapBlock &saved, DWORD *size)
{
    ObjectHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER bytes;
    return file.IsValid() && GetFileSizeEx(file.Get(), &bytes) && bytes.QuadPart <= kSavedBytes &&
           saved.Reset(kSavedBytes) && ReadFile(file.Get(), saved.Get(), kSavedBytes, size, nullptr) &&
           *size == bytes.QuadPart;
}

bool SavedValuesWhole(const void *saved, DWORD size)
{
    uint32_t crc;
    if (size < sizeof(crc))
        return false;
    memcpy(&crc, static_cast<const BYTE *>(saved) + size - sizeof(crc), sizeof(crc));
    // Each value's bounds are checked as it is put back.
    return crc == Crc32Update(0, saved, size - sizeof(crc));
}

bool RestoreUninstallValues(const void *saved, DWORD size)
{
    return ChangeRegistry(kUninstallRegistryKey, [&] {
        RegKey key;
        LONG status = CreateKey(key);
        if (status == ERROR_SUCCESS)
            status = ClearValues(key.Get());
        // Each value: its type, data size and name length, its data, its name.
        const BYTE *p = static_cast<const BYTE *>(saved), *end = p + size - sizeof(uint32_t);
        while (status == ERROR_SUCCESS && p < end) {
            DWORD head[3];
            WCHAR name[kValueNameChars];
            size_t left = end - p;
            if (left < kHeadBytes)
                return LONG(ERROR_INVALID_DATA);
            memcpy(head, p, kHeadBytes);
            if (head[2] >= kValueNameChars || head[1] > left - kHeadBytes ||
                head[2] * sizeof(WCHAR) > left - kHeadBytes - head[1])
                return LONG(ERROR_INVALID_DATA);
            memcpy(name, p + kHeadBytes + head[1], head[2] * sizeof(WCHAR));
            name[head[2]] = 0;
            status = SetValue(key.Get(), name, head[0], p + kHeadBytes, head[1]);
            p += kHeadBytes + head[1] + head[2] * sizeof(WCHAR);
        }
        return status;
    });
}
