// The last start-up check. The package is whole (the decoder, `files` and
// `patches`, and its version's record, if it has one, reads whole) and
// unused (no slot in `patches` holds a file), every path
// Install will compose fits, every entry of `files` meets an entry of its own
// kind or none in the target, and every managed file exists in the target
// and, where the package ships a checksum for it, is unaltered.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "common/paths.h"

// Where the managed file `name` (relative to TargetDir) is read as Sibelius
// shipped it, in `path`. Without one, in the target.
class ShippedFileFinder {
public:
    virtual bool Find(const WCHAR *name, WCHAR (&path)[kPathChars]) const = 0;

protected:
    ~ShippedFileFinder() = default;
};

bool CheckIntegrity(const ShippedFileFinder *shipped = nullptr);

// The zlib / IEEE 802.3 CRC-32 of a file's content. False when the file cannot
// be opened or read.
bool FileCrc32(const WCHAR *path, uint32_t *crc);
