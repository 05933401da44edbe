#include "test_support.h"
#include <algorithm>
#include "app/progress_log.h"
#include "checks/target.h"
#include "common/state.h"

std::string Utf8(const std::wstring &text)
{
    if (text.empty())
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], n, nullptr, nullptr);
    return out;
}

TempDir::TempDir()
{
    WCHAR base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static unsigned counter;
    for (;;) {
        WCHAR name[MAX_PATH];
        _snwprintf(name, MAX_PATH, L"%lssibru-%lu-%u", base, GetCurrentProcessId(), ++counter);
        if (CreateDirectoryW(name, nullptr)) {
            path_ = name;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            abort();
    }
}

TempDir::~TempDir()
{
    RemoveTree(path_);
}

bool WriteBytes(const std::wstring &path, const std::string &bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

bool ReadBytes(const std::wstring &path, std::string *bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bytes->clear();
    char buf[65536];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(h, buf, sizeof(buf), &got, nullptr)) && got > 0)
        bytes->append(buf, got);
    CloseHandle(h);
    return ok;
}

std::string ReadBytesOrEmpty(const std::wstring &path)
{
    std::string bytes;
    ReadBytes(path, &bytes);
    return bytes;
}

bool MakeDirs(const std::wstring &path)
{
    if (IsDirectory(path))
        return true;
    size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos && slash > 2 && !MakeDirs(path.substr(0, slash)))
        return false;
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool WriteFileTree(const std::wstring &path, const std::string &bytes)
{
    size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos && !MakeDirs(path.substr(0, slash)))
        return false;
    return WriteBytes(path, bytes);
}

bool Exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::wstring &path)
{
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void RemoveTree(const std::wstring &path)
{
    DWORD attr = GetFileAttributesW(path.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES)
        return;
    if (!(attr & FILE_ATTRIBUTE_DIRECTORY) || (attr & FILE_ATTRIBUTE_REPARSE_POINT)) {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileW(path.c_str()))
            RemoveDirectoryW(path.c_str());
        return;
    }
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (wcscmp(fd.cFileName, L".") && wcscmp(fd.cFileName, L".."))
                RemoveTree(path + L"\\" + fd.cFileName);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(path.c_str());
}

bool CopyOneFile(const std::wstring &from, const std::wstring &to)
{
    size_t slash = to.find_last_of(L'\\');
    if (slash != std::wstring::npos && !MakeDirs(to.substr(0, slash)))
        return false;
    return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0;
}

static void ListInto(const std::wstring &root, const std::wstring &rel, std::vector<std::wstring> *out)
{
    WIN32_FIND_DATAW fd;
    std::wstring dir = rel.empty() ? root : root + L"\\" + rel;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!wcscmp(fd.cFileName, L".") || !wcscmp(fd.cFileName, L".."))
            continue;
        std::wstring child = rel.empty() ? fd.cFileName : rel + L"\\" + fd.cFileName;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out->push_back(child + L"\\");
            ListInto(root, child, out);
        } else {
            out->push_back(child);
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

std::vector<std::wstring> ListTree(const std::wstring &root)
{
    std::vector<std::wstring> out;
    ListInto(root, L"", &out);
    std::sort(out.begin(), out.end());
    return out;
}

std::string Le32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++)
        s[i] = (char)(v >> (8 * i));
    return s;
}

std::wstring TestBinDir()
{
    WCHAR path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p = path;
    return p.substr(0, p.find_last_of(L'\\'));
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
