// The 12 managed files of a test installation in a folder of their own, and
// the package checksums for them, for the tests of the integrity check and of
// the whole start-up.
#pragma once
#include <string>
#include "installations.h"
#include "test_support.h"

class ManagedTarget {
public:
    ManagedTarget() : files_(ManagedFilesAsShipped(VersionFixture()))
    {
        ok_ = !Content(ManagedFiles[0]).empty() && WriteTree(dir_.Path(), files_);
    }

    bool Ok() const { return ok_; }
    const std::wstring &Dir() const { return dir_.Path(); }
    std::wstring File(const std::wstring &name) const { return dir_ / name; }
    const FileTree &Files() const { return files_; }
    const std::string &Content(const std::wstring &name) const { return files_.at(name); }
    uint32_t Crc(const std::wstring &name) const { return ReferenceCrc32(Content(name)); }

    static std::wstring Sidecar(const std::wstring &package, const std::wstring &name)
    {
        return PackagePath(kChecksumFormat, package, name);
    }

    // A correct checksum file for each managed file, in `package`.
    bool WriteChecksums(const std::wstring &package) const { return WriteTree(package, ChecksumFiles(files_)); }

private:
    TempDir dir_;
    const FileTree files_;
    bool ok_ = false;
};

// What a whole package holds beside its checksums: the decoder (the built
// one, copied) and the `files` and `patches` folders, empty.
inline bool WritePackageParts(const std::wstring &package)
{
    FileTree parts = EmptyPackage();
    return ReadBytes(PackagePath(kDecoderFormat, TestBinDir()), &parts[kDecoderName]) && WriteTree(package, parts);
}
