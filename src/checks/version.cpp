/*
 * Turns a translation's version into a small checksummed text record and back, and orders two
 * versions. Reading relies on writing: a record from disk is parsed, composed again and compared
 * byte for byte, so a format change in ComposeVersionRecord also changes what ReadVersionRecord
 * accepts. ReadPackageVersion only supplies the path of the package's record.
 */
#include "checks/version.h"
#include "checks/crc32.h"
#include "checks/install_paths.h"
#include "common/handles.h"
#include "common/paths.h"

int CompareVersions(const TranslationVersion &a, const TranslationVersion &b)
{
    if (a.known != b.known)
        return a.known ? 1 : -1;
    for (size_t i = 0; i < 3; i++) {
        if (a.parts[i] != b.parts[i])
            return a.parts[i] < b.parts[i] ? -1 : 1;
    }
    return 0;
}

void FormatVersion(const TranslationVersion &version, WCHAR (&text)[kVersionChars])
{
    text[0] = 0;
    if (version.known)
        wsprintfW(text, L"%u.%u.%u", version.parts[0], version.parts[1], version.parts[2]);
}

size_t ComposeVersionRecord(const TranslationVersion &version, char (&record)[kVersionRecordBytes])
{
    WCHAR text[kVersionChars], crc[12];
    FormatVersion(version, text);
    // ASCII only: each character is its byte.
    size_t chars = 0;
    for (const WCHAR *c = text; *c; c++)
        record[chars++] = char(*c);
    record[chars++] = '\r';
    record[chars++] = '\n';
    // The CRC covers the text and its CR LF: 7 bytes for 1.2.3, whose whole record is 17. No zero
    // ends the record, so callers need the returned size.
    wsprintfW(crc, L"%08x\r\n", Crc32Update(0, record, chars));
    for (const WCHAR *c = crc; *c; c++)
        record[chars++] = char(*c);
    return chars;
}

bool ReadVersionRecord(const WCHAR *path, TranslationVersion *version)
{
    *version = TranslationVersion();
    ObjectHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    // Only a missing file counts as no version; a missing folder gives another error, and so
    // false.
    if (!file.IsValid())
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    // One byte more than a record holds, to tell a longer file.
    char bytes[kVersionRecordBytes + 1], expected[kVersionRecordBytes];
    DWORD got = 0;
    if (!ReadFile(file.Get(), bytes, sizeof(bytes), &got, nullptr))
        return false;
    size_t line = 0;
    while (line < got && bytes[line] != '\r')
        line++;
    // A record is whole when it is exactly what its version composes: the
    // text written one way only, and its CRC.
    TranslationVersion read;
    // The sizes must agree before memcmp runs, since `got` can be one more than `expected` holds.
    if (!ParseVersion(bytes, line, &read) || ComposeVersionRecord(read, expected) != got ||
        memcmp(bytes, expected, got)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    *version = read;
    return true;
}

bool ReadPackageVersion(TranslationVersion *version)
{
    WCHAR path[kPathChars];
    *version = TranslationVersion();
    return ComposeInstallPath<InstallPath::VersionFile>(path) && ReadVersionRecord(path, version);
}
