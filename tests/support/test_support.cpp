#include "test_support.h"
#include <algorithm>
#include "common/product.h"
#include "common/progress_log.h"
#include "checks/target.h"
#include "common/state.h"
#include "tree_walk.h"

// The file helpers are the tools' own, under the names the tests use.

std::string Utf8(const std::wstring &text)
{
    return files::ToUtf8(text);
}

TempDir::TempDir() : folder_(new files::WorkFolder), path_(folder_->Path())
{
}

TempDir::~TempDir()
{
    delete folder_;
}

bool WriteBytes(const std::wstring &path, const std::string &bytes)
{
    return files::WriteWholeFile(path, bytes);
}

bool ReadBytes(const std::wstring &path, std::string *bytes)
{
    return files::ReadWholeFile(path, bytes);
}

std::string ReadBytesOrEmpty(const std::wstring &path)
{
    std::string bytes;
    ReadBytes(path, &bytes);
    return bytes;
}

bool MakeDirs(const std::wstring &path)
{
    return files::MakeFolders(path);
}

bool WriteFileTree(const std::wstring &path, const std::string &bytes)
{
    size_t slash = path.find_last_of(L'\\');
    return (slash == std::wstring::npos || MakeDirs(path.substr(0, slash))) && WriteBytes(path, bytes);
}

bool Exists(const std::wstring &path)
{
    return files::PathPresent(path);
}

bool IsDirectory(const std::wstring &path)
{
    return files::IsFolder(path);
}

void RemoveTree(const std::wstring &path)
{
    files::RemoveTree(path);
}

bool CopyOneFile(const std::wstring &from, const std::wstring &to)
{
    return files::CopyWithFolders(from, to);
}

std::vector<std::wstring> ListTree(const std::wstring &root)
{
    std::vector<std::wstring> out;
    for (const files::TreeEntry &e : files::ListTree(root))
        out.push_back(e.folder ? e.rel + L"\\" : e.rel);
    std::sort(out.begin(), out.end());
    return out;
}

std::string Le32(uint32_t v)
{
    return files::Le32Bytes(v);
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
    DetachLogViews();
    ZeroMemory(SetupDir, sizeof(SetupDir));
    ZeroMemory(TargetDir, sizeof(TargetDir));
    ZeroMemory(AboutText, sizeof(AboutText));
}
