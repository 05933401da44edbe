// A small Sibelius 6.2.0.88 installation and the package checksums for it,
// for the tests of the integrity check and of the whole start-up.
#pragma once
#include <map>
#include <string>
#include "checks/package.h"
#include "test_support.h"

// CRC-32 bit by bit, straight from its definition, to hold the program's
// table-driven one against.
inline uint32_t ReferenceCrc32(const std::string &bytes, uint32_t crc = 0)
{
    crc = ~crc;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// The target folder holds the 12 managed files: Sibelius.exe is the version
// fixture, the others are small files with distinct content. The package
// folder given to WriteChecksums gets a correct patches\NAME.crc32 for each.
class ManagedTarget {
public:
    ManagedTarget()
    {
        for (size_t i = 0; i < kManagedFileCount; i++) {
            std::string content;
            if (i == 0)
                content = ReadBytesOrEmpty(TestBinDir() + L"\\version_6_2_0_88.exe");
            else
                content = "managed file " + std::to_string(i + 1) + ": " + Utf8(ManagedFiles[i]);
            content_[ManagedFiles[i]] = content;
            ok_ = ok_ && !content.empty() && WriteFileTree(File(ManagedFiles[i]), content);
        }
    }

    bool Ok() const { return ok_; }
    const std::wstring &Dir() const { return dir_.Path(); }
    std::wstring File(const std::wstring &name) const { return dir_ / name; }
    const std::string &Content(const std::wstring &name) const { return content_.at(name); }
    uint32_t Crc(const std::wstring &name) const { return ReferenceCrc32(Content(name)); }

    static std::wstring Sidecar(const std::wstring &package, const std::wstring &name)
    {
        return package + L"\\patches\\" + name + L".crc32";
    }

    bool WriteChecksums(const std::wstring &package) const
    {
        bool ok = true;
        for (size_t i = 0; i < kManagedFileCount; i++)
            ok = ok && WriteFileTree(Sidecar(package, ManagedFiles[i]), Le32(Crc(ManagedFiles[i])));
        return ok;
    }

private:
    TempDir dir_;
    std::map<std::wstring, std::string> content_;
    bool ok_ = true;
};

// What a whole package holds beside its checksums: the decoder (the built
// one, copied) and the `files` and `patches` folders, empty.
inline bool WritePackageParts(const std::wstring &package)
{
    return CopyOneFile(TestBinDir() + L"\\xdelta3.exe", package + L"\\xdelta3.exe") &&
           MakeDirs(package + L"\\files") && MakeDirs(package + L"\\patches");
}
