// Helpers shared by the tests: temporary folders, small files, the target's
// registry entry and the fixtures built beside the test programs.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <string>
#include <vector>

namespace files {
class WorkFolder;
}

std::string Utf8(const std::wstring &text);

// A fresh folder under the temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::wstring &Path() const { return path_; }
    std::wstring operator/(const std::wstring &relative) const { return path_ + L"\\" + relative; }

private:
    files::WorkFolder *folder_;
    std::wstring path_;
};

bool WriteBytes(const std::wstring &path, const std::string &bytes);
bool ReadBytes(const std::wstring &path, std::string *bytes);
std::string ReadBytesOrEmpty(const std::wstring &path);
// Creates the file's parent folders first.
bool WriteFileTree(const std::wstring &path, const std::string &bytes);
bool MakeDirs(const std::wstring &path);
bool Exists(const std::wstring &path);
bool IsDirectory(const std::wstring &path);
void RemoveTree(const std::wstring &path);
bool CopyOneFile(const std::wstring &from, const std::wstring &to);
// Relative paths of all files (and, with a trailing backslash, all folders) below root.
std::vector<std::wstring> ListTree(const std::wstring &root);

std::string Le32(uint32_t value);

// The folder holding the test programs and the fixtures built with them.
std::wstring TestBinDir();

// The target's registry entry, in the 32-bit view of HKLM.
enum class RegValue { Absent, NoDefault };
void SetTargetRegistry(RegValue state);
void SetTargetRegistry(const std::wstring &applicationPath);
void SetTargetRegistryBytes(const void *data, DWORD bytes);
void DeleteTargetRegistry();

// Clears the process-wide state and the log between cases.
void ResetProgramState();
