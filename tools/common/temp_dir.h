// Temporary folders for the developer tools, the benchmarks and the tests.
#pragma once
#include <string>
#include "files.h"

// A fresh folder under the temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir() { RemoveTree(path_); }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::wstring &Path() const { return path_; }
    std::wstring operator/(const std::wstring &relative) const { return path_ + L"\\" + relative; }

private:
    std::wstring path_;
};
