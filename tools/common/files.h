// File and folder helpers for the developer tools, the benchmarks and the
// tests, which work on whole trees with std::wstring paths (the installer
// itself does not).
#pragma once
#include <windows.h>
#include <stdint.h>
#include <string>
#include <vector>

// `rel` below `dir`; `dir` itself when `rel` is empty.
std::wstring Join(const std::wstring &dir, const std::wstring &rel);

bool PathPresent(const std::wstring &path);
bool IsFolder(const std::wstring &path);
bool IsFile(const std::wstring &path);
uint64_t FileSize(const std::wstring &path);

struct TreeEntry {
    std::wstring rel;   // relative to the walked root
    bool folder;
};
// Every file and folder below `root`, sorted, each folder before its contents.
std::vector<TreeEntry> ListTree(const std::wstring &root);

bool MakeFolders(const std::wstring &path);          // with all missing parents
bool CopyWithFolders(const std::wstring &from, const std::wstring &to);
bool SameContent(const std::wstring &a, const std::wstring &b);  // false if either is missing
bool ReadBytes(const std::wstring &path, std::string *bytes);
std::string ReadBytesOrEmpty(const std::wstring &path);
bool WriteBytes(const std::wstring &path, const std::string &bytes);
bool WriteWithFolders(const std::wstring &path, const std::string &bytes);
void RemoveTree(const std::wstring &path);           // best effort; never follows folder links
