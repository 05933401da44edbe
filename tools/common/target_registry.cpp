/*
 * Writes, reads and deletes two registry keys, the target's and the uninstall entry, both in the
 * 32-bit view. Every setter deletes its key first, so each call leaves only its own values.
 * ValueText and EntryText give the entry in the registry and the saved bytes the same text form,
 * so the two compare as plain strings. SetUninstallEntry parses that form back into values, which
 * lets a caller read an entry, change it and restore it.
 */
#include "target_registry.h"
#include "common/handles.h"
#include "common/product.h"
#include "installations.h"
#include <cstring>
#include <map>

// Creates the key afresh, so that no value of an earlier case is left in it.
static bool CreateTargetKey(RegKey *key)
{
    // RegCreateKeyExW opens a key that exists with its values still in it, hence the deletion
    // first.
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
    // NoDefault is a key that exists and holds a value, but not the unnamed one that the other
    // setters write.
    return CreateTargetKey(&key) &&
           RegSetValueExW(key.Get(), L"Other", 0, REG_SZ, (const BYTE *)other, sizeof(other)) == ERROR_SUCCESS;
}

bool SetTargetRegistryBytes(const void *data, DWORD bytes)
{
    RegKey key;
    // The null name means the key's default value. The bytes go in as given, so a caller can store
    // text without a terminator or of an odd size.
    return CreateTargetKey(&key) &&
           RegSetValueExW(key.Get(), nullptr, 0, REG_SZ, (const BYTE *)data, bytes) == ERROR_SUCCESS;
}

bool SetTargetRegistry(const std::wstring &applicationPath)
{
    // The size counts the terminator: a path of 10 characters takes 22 bytes.
    return SetTargetRegistryBytes(applicationPath.c_str(), (DWORD)((applicationPath.size() + 1) * sizeof(WCHAR)));
}

// A value as UninstallEntryText gives it, and the lines of all of them.
static std::wstring ValueText(DWORD type, const BYTE *data, DWORD bytes)
{
    // A REG_DWORD of another size than 4 bytes falls through and is shown as text.
    if (type == REG_DWORD && bytes == 4) {
        DWORD number = 0;
        memcpy(&number, data, sizeof(number));
        return L"dword:" + std::to_wstring(number);
    }
    // Whole characters only: of 5 bytes, the first 4 give 2 characters.
    std::wstring text(bytes / sizeof(WCHAR), L'\0');
    memcpy(&text[0], data, text.size() * sizeof(WCHAR));
    // Going through c_str() ends the text at its first null, so a stored terminator does not show.
    return text.c_str();
}

// The map sorts by name, so the order in which values were enumerated or saved does not affect the
// text.
static std::wstring EntryText(const std::map<std::wstring, std::wstring> &values)
{
    std::wstring text;
    for (const auto &v : values)
        text += v.first + L" = " + v.second + L"\n";
    return text;
}

std::wstring UninstallEntryText(HKEY root)
{
    RegKey key;
    if (RegOpenKeyExW(root, kUninstallRegistryKey, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.Out()) !=
        ERROR_SUCCESS)
        return L"absent";
    std::map<std::wstring, std::wstring> values;
    for (DWORD i = 0;; i++) {
        WCHAR name[256];
        BYTE data[4096];
        // RegEnumValueW overwrites both sizes with what it returned, so they are set anew for each
        // value.
        DWORD chars = 256, bytes = sizeof(data), type = 0;
        if (RegEnumValueW(key.Get(), i, name, &chars, nullptr, &type, data, &bytes) != ERROR_SUCCESS)
            break;
        values[name] = ValueText(type, data, bytes);
    }
    return EntryText(values);
}

std::wstring SavedEntryText(const std::string &bytes)
{
    uint32_t crc = 0;
    if (bytes.size() < sizeof(crc))
        return L"damaged";
    // The last four bytes are the checksum of everything before them; `end` is where the values
    // stop.
    const size_t end = bytes.size() - sizeof(crc);
    memcpy(&crc, bytes.data() + end, sizeof(crc));
    if (crc != ReferenceCrc32(bytes.substr(0, end)))
        return L"damaged";
    std::map<std::wstring, std::wstring> values;
    for (size_t at = 0; at < end;) {
        DWORD head[3];   // type, data bytes, name's characters
        if (end - at < sizeof(head))
            return L"damaged";
        memcpy(head, bytes.data() + at, sizeof(head));
        at += sizeof(head);
        // The data size is checked first, so that the subtraction after it cannot wrap. With 20
        // bytes left and 8 of data, the name may have at most 6 characters.
        if (head[1] > end - at || head[2] * sizeof(WCHAR) > end - at - head[1])
            return L"damaged";
        std::wstring name(head[2], L'\0');
        // The name follows the data and has no terminator; its length comes from the head.
        memcpy(&name[0], bytes.data() + at + head[1], head[2] * sizeof(WCHAR));
        values[name] = ValueText(head[0], reinterpret_cast<const BYTE *>(bytes.data() + at), head[1]);
        // A REG_DWORD named "Size" takes 12 + 4 + 8 = 24 bytes in all.
        at += head[1] + head[2] * sizeof(WCHAR);
    }
    return EntryText(values);
}

unsigned EstimatedKbIn(const std::wstring &entry)
{
    const std::wstring key = L"EstimatedSize = dword:";
    size_t at = entry.find(key);
    // stoul stops at the line end, so the lines that follow do not matter.
    return at == std::wstring::npos ? 0 : std::stoul(entry.substr(at + key.size()));
}

void DeleteUninstallEntry()
{
    // The results are ignored, as an entry that is not there is already as wanted.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kUninstallRegistryKey, KEY_WOW64_32KEY, 0);
    RegDeleteKeyExW(HKEY_CURRENT_USER, kUninstallRegistryKey, KEY_WOW64_32KEY, 0);
}

bool SetUninstallEntry(const std::wstring &text)
{
    DeleteUninstallEntry();
    if (text == L"absent")
        return true;
    RegKey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUninstallRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                        nullptr, key.Out(), nullptr) != ERROR_SUCCESS)
        return false;
    // A line counts only with its line end, which EntryText writes after every value.
    for (size_t at = 0, end; (end = text.find(L'\n', at)) != std::wstring::npos; at = end + 1) {
        std::wstring line = text.substr(at, end - at);
        // The first " = " divides the line, so a value may contain another one but a name may not.
        size_t eq = line.find(L" = ");
        std::wstring name = line.substr(0, eq), value = line.substr(eq + 3);
        const std::wstring dword = L"dword:";
        // compare gives 0 on a match, so the first branch is for text: "dword:200" is stored as
        // the number 200, and anything without the prefix as REG_SZ.
        DWORD number = value.compare(0, dword.size(), dword) ? 0 : std::stoul(value.substr(dword.size()));
        LONG status = value.compare(0, dword.size(), dword)
                          ? RegSetValueExW(key.Get(), name.c_str(), 0, REG_SZ,
                                           reinterpret_cast<const BYTE *>(value.c_str()),
                                           DWORD((value.size() + 1) * sizeof(WCHAR)))
                          : RegSetValueExW(key.Get(), name.c_str(), 0, REG_DWORD,
                                           reinterpret_cast<const BYTE *>(&number), sizeof(number));
        // The values set before a failure stay in the key.
        if (status != ERROR_SUCCESS)
            return false;
    }
    return true;
}
