#include "install/uninstall_key.h"
#include <stdint.h>
#include "checks/crc32.h"
#include "common/changes.h"
#include "common/faults.h"
#include "common/paths.h"
#include "common/product.h"

namespace {

constexpr REGSAM kView = KEY_WOW64_32KEY;
// Room for the values of an entry in "Programs and Features", which are
// short texts and numbers; a key that holds more fails Install, unchanged.
constexpr DWORD kSavedBytes = 64 * 1024;
constexpr DWORD kValueNameChars = 256;
constexpr DWORD kHeadBytes = 3 * sizeof(DWORD);

constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE;

HKEY RootOf(EntryScope scope)
{
    return scope == EntryScope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// A key below the scope's root, opened (or, with `create`, created) with
// `access`. The test build can refuse the rights to change keys in a scope,
// as HKLM refuses an account that is not an administrator's: a key that is
// there then cannot be opened to be changed, nor one made.
LONG OpenKey(EntryScope scope, const WCHAR *path, REGSAM access, RegKey &key, bool create = false)
{
    bool denied = (access & kWriteRights) && KeyDenied(scope == EntryScope::Machine);
    if (create)
        return denied ? ERROR_ACCESS_DENIED
                      : RegCreateKeyExW(RootOf(scope), path, 0, nullptr, 0, access | kView, nullptr, key.Out(), nullptr);
    if (!denied)
        return RegOpenKeyExW(RootOf(scope), path, 0, access | kView, key.Out());
    RegKey there;
    LONG status = RegOpenKeyExW(RootOf(scope), path, 0, KEY_QUERY_VALUE | kView, there.Out());
    return status == ERROR_SUCCESS ? ERROR_ACCESS_DENIED : status;
}

LONG CreateKey(EntryScope scope, RegKey &key)
{
    return OpenKey(scope, kUninstallRegistryKey, KEY_QUERY_VALUE | KEY_SET_VALUE, key, true);
}

// Whether the key can be written, or made: the key itself where it is, the
// nearest key above it that is there otherwise.
LONG ProbeWrite(EntryScope scope)
{
    WCHAR path[kPathChars];
    if (!ComposePath(path, L"%s", kUninstallRegistryKey))
        return ERROR_FILENAME_EXCED_RANGE;
    RegKey key;
    LONG status = OpenKey(scope, path, KEY_QUERY_VALUE | KEY_SET_VALUE, key);
    for (WCHAR *slash; status == ERROR_FILE_NOT_FOUND && (slash = wcsrchr(path, L'\\'));) {
        *slash = 0;
        status = OpenKey(scope, path, KEY_CREATE_SUB_KEY, key);
    }
    return status;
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

// A change to the key, named as the log names it if it fails.
template <class Change>
bool ChangeEntry(EntryScope scope, Change change)
{
    WCHAR name[kPathChars];
    return EntryKeyName(scope, name) && ChangeRegistry(name, change);
}

} // namespace

const WCHAR *EntryScopeArg(EntryScope scope)
{
    return scope == EntryScope::Machine ? L"" : L"HKCU";
}

bool EntryScopeFromArg(const WCHAR *arg, EntryScope *scope)
{
    if (!*arg)
        *scope = EntryScope::Machine;
    else if (!wcscmp(arg, L"HKCU"))
        *scope = EntryScope::User;
    else
        return false;
    return true;
}

const WCHAR *EntryRootName(EntryScope scope)
{
    return scope == EntryScope::Machine ? L"HKLM" : L"HKCU";
}

bool IsEntryKeyName(const WCHAR *name)
{
    for (EntryScope scope : kEntryScopes) {
        WCHAR key[kPathChars];
        if (EntryKeyName(scope, key) && !_wcsicmp(key, name))
            return true;
    }
    return false;
}

bool ChooseEntryScope(EntryScope *scope)
{
    for (EntryScope s : kEntryScopes) {
        if (ProbeWrite(s) == ERROR_SUCCESS) {
            *scope = s;
            return true;
        }
    }
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
}

bool MayDeleteUninstallKey(EntryScope scope)
{
    RegKey key;
    return OpenKey(scope, kUninstallRegistryKey, DELETE, key) != ERROR_ACCESS_DENIED;
}

bool UninstallKeyExists(EntryScope scope)
{
    RegKey key;
    return OpenKey(scope, kUninstallRegistryKey, KEY_QUERY_VALUE, key) != ERROR_FILE_NOT_FOUND;
}

bool WriteUninstallKey(EntryScope scope, const UninstallEntry &entry)
{
    WCHAR uninstall[kPathChars + 16], quiet[kPathChars + 20], icon[kPathChars + 4], date[16];
    wsprintfW(uninstall, L"\"%s\" /UNINSTALL", entry.setupCopy);
    wsprintfW(quiet, L"%s /S", uninstall);
    // "Programs and Features" shows the icon of the program that removes the
    // translation, the first in setup.exe, rather than Sibelius's own.
    wsprintfW(icon, L"%s,0", entry.setupCopy);
    SYSTEMTIME today;
    GetLocalTime(&today);
    wsprintfW(date, L"%04u%02u%02u", today.wYear, today.wMonth, today.wDay);
    const struct {
        const WCHAR *name, *text;
    } texts[] = {
        {L"DisplayName", kInstallerCaption},     {L"DisplayVersion", entry.version},
        {L"Publisher", kInstallerAuthor},        {L"InstallLocation", entry.location},
        {L"DisplayIcon", icon},                  {L"InstallDate", date},
        {L"UninstallString", uninstall},         {L"QuietUninstallString", quiet},
    };
    const struct {
        const WCHAR *name;
        DWORD number;
    } numbers[] = {{L"EstimatedSize", entry.estimatedKb}, {L"NoModify", 1}, {L"NoRepair", 1}};
    return ChangeEntry(scope, [&] {
        RegKey key;
        LONG status = CreateKey(scope, key);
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

bool DeleteUninstallKey(EntryScope scope)
{
    return ChangeEntry(scope, [scope] {
        // Opened for deletion first: a key this account may not delete
        // fails here, with the system's error, as the deletion would.
        RegKey own, parent;
        LONG status = OpenKey(scope, kUninstallRegistryKey, DELETE, own);
        if (status == ERROR_SUCCESS)
            status = OpenKey(scope, kUninstallRegistryFolder, KEY_QUERY_VALUE, parent);
        if (status == ERROR_SUCCESS)
            status = RegDeleteKeyW(parent.Get(), kUninstallRegistryName);
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    });
}

bool SaveUninstallValues(EntryScope scope, HeapBlock &saved, DWORD *size)
{
    RegKey key;
    if (!saved.Reset(kSavedBytes)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    BYTE *base = static_cast<BYTE *>(saved.Get());
    DWORD used = 0;
    LONG status = OpenKey(scope, kUninstallRegistryKey, KEY_QUERY_VALUE, key);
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

bool RestoreUninstallValues(EntryScope scope, const void *saved, DWORD size)
{
    return ChangeEntry(scope, [&] {
        RegKey key;
        LONG status = CreateKey(scope, key);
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
