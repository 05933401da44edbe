// File and folder helpers for the developer tools and the tests, which work
// on whole trees with std::wstring paths (the installer itself does not).
#pragma once
#include <windows.h>
#include <stdint.h>
#include <string>
#include <vector>

namespace files {

std::string ToUtf8(const std::wstring &text);
std::wstring FromUtf8(const std::string &text);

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
bool ReadWholeFile(const std::wstring &path, std::string *bytes);
bool WriteWholeFile(const std::wstring &path, const std::string &bytes);
std::string Le32Bytes(uint32_t value);
void RemoveTree(const std::wstring &path);           // best effort; never follows folder links

std::wstring ModulePath();                           // the running program's full path

// A fresh folder under the temporary folder, removed with its contents.
class WorkFolder {
public:
    WorkFolder();
    ~WorkFolder() { RemoveTree(path_); }
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;
    const std::wstring &Path() const { return path_; }

private:
    std::wstring path_;
};

} // namespace files
