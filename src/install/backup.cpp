/*
 * Records what an installation created, and later tells from the backup which entries are the
 * installation's, where the shipped files are and whether the originals are still kept. Writing
 * walks the journal's changes, measures the files and ends the text with a CRC; reading checks
 * that CRC before it splits the text in place and sorts the entries for binary search. Originals
 * are found by the number of their journal record. CreatedList and ShippedFiles answer lookups
 * from what their Load read, so Load comes first.
 */
#include "install/backup.h"
#include "checks/crc32.h"
#include "checks/install_paths.h"
#include "checks/integrity.h"
#include "checks/version.h"
#include "common/changes.h"
#include "common/handles.h"
#include "common/paths.h"
#include "install/journal.h"
#include "install/tree.h"
#include "install/uninstall_key.h"
#include <stdint.h>
#include <stdlib.h>

namespace {

// The list's last line: eight hex digits and CR LF.
constexpr size_t kCrcLineChars = 10;

// Calls visit(name, folder) for every entry below the target's folder `name`.
template <class Visit>
bool ForEachBelow(const WCHAR *name, Visit &visit)
{
    WCHAR folder[kWalkPathChars];
    if (!ComposeInstallPath<InstallPath::TargetEntry>(folder, name))
        return false;
    return ForEachEntry(folder, [&](const WIN32_FIND_DATAW &entry, const WCHAR *) {
        WCHAR child[kWalkPathChars];
        bool isFolder = IsFolder(entry.dwFileAttributes);
        // The visit comes before the descent, so a folder is reported ahead of what it holds.
        // Names stay relative to the target folder: entry "B" below "A" is passed on as "A\B".
        return ComposePath(child, L"%s\\%s", name, entry.cFileName) && visit(child, isFolder) &&
               (!isFolder || ForEachBelow(child, visit));
    });
}

// Calls visit(name, folder) for every file and folder the journal's changes
// created: the folders and files added, what replaced an original and,
// for a folder, everything in it.
template <class Visit>
bool ForEachCreated(const Journal &journal, Visit visit)
{
    for (size_t i = 0; i < journal.Changes(); i++) {
        const JournalRecord &r = journal.Change(i);
        WCHAR target[kWalkPathChars];
        const JournalKindInfo &info = r.Info();
        if (!info.creates)
            continue;
        // What replaced an original is whatever stands there now, a folder
        // with all that is in it; anything else made is what its undo takes.
        bool replaced = info.keepsOriginal;
        bool isFolder = replaced ? ComposeInstallPath<InstallPath::TargetEntry>(target, r.arg) && IsFolderAt(target)
                                 : info.undo == JournalUndo::RemoveFolder;
        // Only a folder that replaced an original is walked. One that was simply added is reported
        // alone, and what is in it is listed through changes of its own.
        if (!visit(r.arg, isFolder) || (replaced && isFolder && !ForEachBelow(r.arg, visit)))
            return false;
    }
    return true;
}

uint32_t TextCrc(const WCHAR *text, size_t chars)
{
    // The CRC covers the bytes of the UTF-16 text, two to a character, without a terminating zero.
    // Writer and reader both use this, so they cannot drift apart.
    return Crc32Update(0, text, chars * sizeof(WCHAR));
}

} // namespace

bool OriginalPath(unsigned number, JournalPlace place, WCHAR (&path)[kPathChars])
{
    WCHAR name[16];
    // Number 12 gives "o12"; the longest 32-bit number has ten digits, which with the letter and
    // the zero takes 12 of the 16 characters.
    wsprintfW(name, L"o%u", number);
    return PlaceEntry(place, name, path);
}

bool WriteCreatedList(const Journal &journal, const WCHAR *path)
{
    // Built in memory, then written in one piece.
    HeapBlock block(0);
    // Both count characters, not bytes; the sizes are multiplied by sizeof(WCHAR) where memory is
    // asked for.
    size_t chars = 0, room = 0;
    bool fits = ForEachCreated(journal, [&](const WCHAR *name, bool isFolder) {
        WCHAR line[kWalkPathChars + 40], file[kWalkPathChars], fields[40] = L"";
        uint64_t size = 0;
        uint32_t crc = 0;
        // The file is measured as it stands now, so the list must be written once the installation
        // has finished with its files. One that cannot be read fails the whole list.
        if (!isFolder && (!ComposeInstallPath<InstallPath::TargetEntry>(file, name) || !MeasureFile(file, &size, &crc)))
            return false;
        if (!isFolder)
            wsprintfW(fields, L"\t%I64u\t%08x", size, crc);
        // A folder's line is "Name\" and a file's "Name", tab, "1024", tab, "0012ab34". The CRC is
        // padded to eight digits.
        if (!ComposePath(line, L"%s%s%s\r\n", name, isFolder ? L"\\" : L"", fields))
            return false;
        size_t len = wcslen(line);
        if (chars + len + kCrcLineChars > room) {
            room = (chars + len + kCrcLineChars) * 2;
            if (!block.Grow(room * sizeof(WCHAR))) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return false;
            }
        }
        memcpy(static_cast<WCHAR *>(block.Get()) + chars, line, len * sizeof(WCHAR));
        chars += len;
        return true;
    });
    // With no change to list, the visitor never ran and nothing is allocated yet; the block made
    // here then takes the CRC line alone.
    if (!fits || (!room && !block.Grow(kCrcLineChars * 2 * sizeof(WCHAR))))
        return false;
    WCHAR *text = static_cast<WCHAR *>(block.Get());
    chars += wsprintfW(text + chars, L"%08x\r\n", TextCrc(text, chars));
    ObjectHandle file(ChangeCreateFile(path));
    return file.IsValid() && ChangeAppend(file.Get(), text, static_cast<DWORD>(chars * sizeof(WCHAR)));
}

namespace {

// Reads the list at `path` into `text`: its names, `chars` characters ended
// by a zero, without the CRC line. False when it does not read whole.
bool ReadCreatedList(const WCHAR *path, HeapBlock &text, size_t *chars)
{
    ObjectHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size;
    // The text must be whole UTF-16 characters and at least as long as the CRC line, or the
    // subtraction below would wrap around. The upper limit also keeps the size within a DWORD.
    if (!file.IsValid() || !GetFileSizeEx(file.Get(), &size) || size.QuadPart > 64 * 1024 * 1024 ||
        size.QuadPart % sizeof(WCHAR) || size.QuadPart < LONGLONG(kCrcLineChars * sizeof(WCHAR)))
        return false;
    DWORD bytes = static_cast<DWORD>(size.QuadPart), got = 0;
    if (!text.Reset(bytes + sizeof(WCHAR)) || !ReadFile(file.Get(), text.Get(), bytes, &got, nullptr) || got != bytes)
        return false;
    WCHAR *listed = static_cast<WCHAR *>(text.Get());
    *chars = bytes / sizeof(WCHAR) - kCrcLineChars;
    WCHAR expected[kCrcLineChars + 1];
    // The CRC is compared as text, so the digits must be lower case as the writer makes them. A
    // file of 60 bytes has 30 characters: 20 of list and 10 of CRC line.
    wsprintfW(expected, L"%08x\r\n", TextCrc(listed, *chars));
    bool whole = !memcmp(listed + *chars, expected, kCrcLineChars * sizeof(WCHAR)) &&
                 (*chars == 0 || listed[*chars - 1] == L'\n');
    // The zero overwrites the first digit of the CRC line, so it can be set only after the
    // comparison.
    listed[*chars] = 0;
    return whole;
}

int CompareNames(const void *a, const void *b)
{
    // Case is ignored, as in Windows file names. Sorting and searching must share this order, or
    // bsearch would miss entries that are there.
    return _wcsicmp(static_cast<const Listed *>(a)->name, static_cast<const Listed *>(b)->name);
}

} // namespace

bool CreatedList::Load()
{
    WCHAR path[kPathChars];
    size_t chars = 0;
    // A line takes at least two characters, its CR LF, so half the characters plus one is room
    // enough: 20 characters can hold 10 entries, and 11 are allocated.
    if (!ComposeInstallPath<InstallPath::BackupEntry>(path, kCreatedListName) ||
        !ReadCreatedList(path, text_, &chars) || !entries_.Reset((chars / 2 + 1) * sizeof(Listed)))
        return false;
    WCHAR *text = static_cast<WCHAR *>(text_.Get());
    Listed *entries = static_cast<Listed *>(entries_.Get());
    count_ = 0;
    for (WCHAR *line = text; line < text + chars;) {
        WCHAR *end = wcschr(line, L'\r');
        if (!end)
            break;
        *end = 0;
        // The name points into text_, which is cut up in place, so an entry is good only as long
        // as this object keeps its text.
        Listed &entry = entries[count_++];
        entry = {line, 0, 0, false};
        WCHAR *tab = wcschr(line, L'\t');
        if (tab) {
            *tab = 0;
            // Counted here: Windows XP's msvcrt.dll has no _wcstoui64.
            const WCHAR *crc = tab + 1;
            for (; *crc >= L'0' && *crc <= L'9'; crc++)
                entry.size = entry.size * 10 + (*crc - L'0');
            // "1024", tab, "0012ab34" gives size 1024 and CRC 0x12ab34. Without a digit and a
            // second tab the entry counts as not measured, as does a name listed alone.
            entry.measured = crc > tab + 1 && *crc == L'\t';
            entry.crc = entry.measured ? wcstoul(crc + 1, nullptr, 16) : 0;
        }
        line = end + 2;
    }
    qsort(entries, count_, sizeof(*entries), CompareNames);
    return true;
}

const Listed *CreatedList::Find(const WCHAR *name) const
{
    // CompareNames looks at the name only, so the key's other fields do not matter.
    Listed key = {name, 0, 0, false};
    return static_cast<const Listed *>(bsearch(&key, entries_.Get(), count_, sizeof(Listed), CompareNames));
}

bool WriteVersionRecord(const TranslationVersion &version, const WCHAR *path)
{
    char record[kVersionRecordBytes];
    DWORD size = static_cast<DWORD>(ComposeVersionRecord(version, record));
    ObjectHandle file(ChangeCreateFile(path));
    return file.IsValid() && ChangeAppend(file.Get(), record, size);
}

bool ReadInstalledVersion(TranslationVersion *version)
{
    WCHAR path[kPathChars];
    *version = TranslationVersion();
    return ComposeInstallPath<InstallPath::BackupEntry>(path, kInstalledVersionName) &&
           ReadVersionRecord(path, version);
}

bool MeasureFile(const WCHAR *path, uint64_t *size, uint32_t *crc)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data) || !FileCrc32(path, crc))
        return false;
    *size = uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    return true;
}

bool ShippedFiles::Load()
{
    bool absent = false;
    loaded_ = journal_.Open(&absent, JournalPlace::Backup) && journal_.Read() && !journal_.Damaged();
    // The records stay in memory for Find; only the journal's file is let go.
    journal_.Close();
    return loaded_;
}

bool ShippedFiles::Find(const WCHAR *name, WCHAR (&path)[kPathChars]) const
{
    if (!loaded_)
        return false;
    for (size_t i = 0; i < journal_.Changes(); i++) {
        const JournalRecord &r = journal_.Change(i);
        size_t chars = wcslen(r.arg);
        WCHAR original[kPathChars];
        // The match must end at the name's end or at a backslash: "Fonts" covers "Fonts\a.ttf" but
        // not "Fonts2\a.ttf". If that record has number 7, the file is looked for as "o7\a.ttf" in
        // the backup.
        if (r.kind != JournalKind::Replaced || r.undone || _wcsnicmp(name, r.arg, chars) ||
            (name[chars] && name[chars] != L'\\'))
            continue;
        return OriginalPath(r.number, JournalPlace::Backup, original) &&
               ComposePath(path, L"%s%s", original, name + chars);
    }
    return ComposeInstallPath<InstallPath::ManagedFile>(path, name);
}

bool FindMissingOriginal(const Journal &journal, size_t inFlight, MissingOriginal *missing)
{
    for (size_t i = 0; i < journal.Changes(); i++) {
        const JournalRecord &r = journal.Change(i);
        // `inFlight` is a position among the changes, not a record's number.
        if (!r.Info().keepsOriginal || r.undone || i == inFlight)
            continue;
        WCHAR path[kPathChars];
        if (OriginalPath(r.number, JournalPlace::Backup, path) && ExistsAt(path))
            continue;
        ComposePath(missing->path, L"%s", path);
        EntryScope scope;
        bool isEntry = r.Info().arg == JournalArg::EntryScope;
        if (!(isEntry ? EntryScopeFromArg(r.arg, &scope) && EntryKeyName(scope, missing->name)
                      : ComposePath(missing->name, L"%s", r.arg)))
            missing->name[0] = 0;
        return true;
    }
    return false;
}

bool HasUsableBackup(MissingOriginal *missing)
{
    WCHAR marker[kPathChars];
    CreatedList list;
    Journal journal;
    bool absent = false;
    MissingOriginal unnamed;
    // The checks run in order and stop at the first that fails. `missing` is filled only by the
    // search for originals below, so a false answer from here leaves it as the caller passed it.
    if (!ComposeInstallPath<InstallPath::Marker>(marker, kInstallMarkerName) || !IsFileAt(marker) ||
        !list.Load() ||
        !journal.Open(&absent, JournalPlace::Backup) || !journal.Read() || journal.Damaged() || !journal.Committed())
        return false;
    return !FindMissingOriginal(journal, SIZE_MAX, missing ? missing : &unnamed);
}

namespace {

// Makes the backup's file `name` writable, when it is a read-only file.
void ClearReadOnly(const WCHAR *name)
{
    WCHAR path[kPathChars];
    DWORD attributes = ComposeInstallPath<InstallPath::BackupEntry>(path, name) ? GetFileAttributesW(path)
                                                                                 : INVALID_FILE_ATTRIBUTES;
    // Only the read-only bit is dropped, the other attributes stay. A failure is not reported; it
    // shows when the file is next written or deleted.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        SetFileAttributesW(path, attributes & ~FILE_ATTRIBUTE_READONLY);
}

} // namespace

void ClearOwnAttributes()
{
    for (const WCHAR *name : kBackupOwnFiles)
        ClearReadOnly(name);
    ClearReadOnly(kJournalName);
}
