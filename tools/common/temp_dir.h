// Temporary folders for the developer tools, the benchmarks and the tests.
#pragma once
#include <string>
#include "files.h"

// A fresh folder under the temporary folder, removed with everything in it.
// When none can be made it has no path, and neither has anything below it, so
// that nothing lands in the root of the current drive instead. The folder
// goes on every way out of its scope, error returns included, and keeps the
// error the failed step left for its message.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    bool IsValid() const { return !path_.empty(); }
    const std::wstring &Path() const { return path_; }
    std::wstring operator/(const std::wstring &relative) const
    {
        return IsValid() ? path_ + L"\\" + relative : std::wstring();
    }

private:
    std::wstring path_;
};
