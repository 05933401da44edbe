// The installation's backup: the work folder of a complete installation,
// renamed (checks/package.h names it and its entries). What a removal needs is
// judged here, once: whether the backup can give Sibelius 6 back as it was.
#pragma once
#include <windows.h>

#include <stdint.h>
#include "checks/integrity.h"
#include "common/handles.h"
#include "common/paths.h"
#include "install/journal.h"

struct TranslationVersion;

// Where the original that the journal numbers `number` is kept: beside the
// journal in `place`, the work folder until the commit, then the backup.
bool OriginalPath(unsigned number, JournalPlace place, WCHAR (&path)[kPathChars]);

// The list of every file and folder the installation created in the target
// folder, from the changes `journal` lists, written to `path` as one change.
// It is UTF-16 text, one name a line, relative to TargetDir, a folder's
// with a trailing backslash; a file's followed by a tab, its size in bytes
// (decimal), a tab and its CRC-32 (eight hex digits), as the installation
// left it, so that a removal can tell the user's edits from its own files.
// Each line is ended by CR LF; the last line holds the CRC-32 of all the
// bytes before it in eight hex digits. A list without that line, or whose
// CRC does not check out, was not written whole. (Lists of earlier versions
// name files alone.)
bool WriteCreatedList(const Journal &journal, const WCHAR *path);

// The record of `version` (checks/version.h) written to `path` as one change.
bool WriteVersionRecord(const TranslationVersion &version, const WCHAR *path);
// The version of the translation installed, from the backup's record: true,
// with it not known, when the backup holds none (an installation from a
// package without a version, or by an earlier installer), which is older
// than any version; false when the record is there but does not read whole.
bool ReadInstalledVersion(TranslationVersion *version);

// Where the target's files are as Sibelius shipped them, with the
// translation installed: in the backup, where the installation replaced one
// or the folder that holds it (the first such change names it); in the
// target otherwise. The backup's journal is read once, by Load; Find fails
// when it did not read whole.
class ShippedFiles : public ShippedFileFinder {
public:
    bool Load();
    bool Find(const WCHAR *name, WCHAR (&path)[kPathChars]) const override;

private:
    Journal journal_;
    bool loaded_ = false;
};

// A file's size and CRC-32, as the list records them.
bool MeasureFile(const WCHAR *path, uint64_t *size, uint32_t *crc);

// An entry of the list of what the installation created: its name (a
// folder's with a trailing backslash) and, for a file listed with them, its
// size and CRC-32 as the installation left it.
struct Listed {
    const WCHAR *name;
    uint64_t size;
    uint32_t crc;
    bool measured;
};

// The backup's list of what the installation created, the one reader of the
// format WriteCreatedList writes, sorted for lookups.
class CreatedList {
public:
    // Reads the backup's list; false when it does not read whole.
    bool Load();
    // The list's entry for the target's entry `name` (a folder's with a
    // trailing backslash); null when it is not the installation's.
    const Listed *Find(const WCHAR *name) const;

private:
    HeapBlock text_{0}, entries_{0};
    size_t count_ = 0;
};

// An original the backup's journal names and the backup lacks: what it was in
// the Sibelius folder (or the entry's key), and where it should be.
struct MissingOriginal {
    WCHAR name[kWalkPathChars] = {};
    WCHAR path[kPathChars] = {};
};

// Looks for a change not undone yet whose original is not in the backup,
// but for the change `inFlight` (SIZE_MAX: none), which a removal cut short
// may have put back without noting it. True, with it in `missing`, when one
// is found.
bool FindMissingOriginal(const Journal &journal, size_t inFlight, MissingOriginal *missing);

// Whether the translation is installed with a usable backup: the marker is
// there, and the backup whole: its journal reads whole, is committed and
// names only paths below the Sibelius folder, every original it names is in
// the backup, and the created-files list reads whole. An original missing is
// named in `missing` unless that is null.
bool HasUsableBackup(MissingOriginal *missing = nullptr);

// Makes the backup's own files (its journal, its list of what was created,
// its setup.exe, its version's record) writable: read-only, they would stop
// a removal that must write or delete them. The originals keep their
// attributes, which are the user's files'.
void ClearOwnAttributes();
