// A translation's version: three numbers that its translators give mkpackage,
// recorded in the package and, once installed, in the backup, in one format
// (checks/package.h names both files). A newer translation replaces an
// older one by them.
#pragma once
#include <windows.h>
#include <stddef.h>
#include <stdint.h>

struct TranslationVersion {
    // False when none is recorded: a package made by an earlier mkpackage, or
    // an installation from one, or by an earlier installer.
    bool known = false;
    uint16_t parts[3] = {};
};

// The longest version as text, "65535.65535.65535", with its zero.
constexpr size_t kVersionChars = 18;
// The record: the version as ASCII text, CR LF, and the CRC-32 of the bytes
// before it in eight hex digits, CR LF. At most this many bytes.
constexpr size_t kVersionRecordBytes = kVersionChars - 1 + 2 + 8 + 2;

// Reads the `chars` characters of `text` as a version "X.Y.Z": three decimal
// numbers of 0 to 65535, without signs, spaces or leading zeros, so that each
// version is written one way only. False, leaving `version` alone, for
// anything else.
template <class Char>
bool ParseVersion(const Char *text, size_t chars, TranslationVersion *version)
{
    TranslationVersion read;
    size_t at = 0;
    for (size_t part = 0; part < 3; part++) {
        if (part && (at >= chars || text[at++] != '.'))
            return false;
        size_t start = at;
        uint32_t value = 0;
        for (; at < chars && at - start < 5 && text[at] >= '0' && text[at] <= '9'; at++)
            value = value * 10 + uint32_t(text[at] - '0');
        if (at == start || value > 0xFFFF || (text[start] == '0' && at - start > 1))
            return false;
        read.parts[part] = uint16_t(value);
    }
    if (at != chars)
        return false;
    read.known = true;
    *version = read;
    return true;
}

// Below zero when `a` is older than `b`, zero when they are the same, above
// zero when it is newer. A version not recorded is older than any recorded.
int CompareVersions(const TranslationVersion &a, const TranslationVersion &b);

// The version as text, "1.2.3"; empty when it is not known.
void FormatVersion(const TranslationVersion &version, WCHAR (&text)[kVersionChars]);

// The record of a known version; returns its size in bytes.
size_t ComposeVersionRecord(const TranslationVersion &version, char (&record)[kVersionRecordBytes]);

// Reads the record at `path`. True with `version` not known when there is no
// file there; false when one is there that cannot be read or is not a whole
// record (ERROR_INVALID_DATA).
bool ReadVersionRecord(const WCHAR *path, TranslationVersion *version);

// The record of the package beside the installer, read as above.
bool ReadPackageVersion(TranslationVersion *version);
