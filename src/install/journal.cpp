#include "install/journal.h"
#include <stdlib.h>
#include "checks/crc32.h"
#include "checks/install_paths.h"
#include "checks/package.h"
#include "common/changes.h"
#include "common/paths.h"
#include "common/state.h"
#include "install/uninstall_key.h"

// The journal is a file of records, one per line in UTF-16:
//   OP NUMBER TAB ARGUMENT TAB CRC CR LF
// where OP is the kind's letter (kKinds below) and CRC is the CRC-32 of
// everything before its tab, in eight hex digits. A record is written and
// flushed before the change it describes is made, so a record that was cut
// short by a crash describes a change never begun. Only the last record can
// be cut short that way: damage anywhere before it means the journal cannot
// be trusted. A K or V record's scope is empty for HKLM, "HKCU" for HKCU;
// the values a V record keeps are written as install/uninstall_key.h says.
// Before the commit the undo goes on before it, last first; after X, in
// whatever order the removal takes, each change once. An update's journal
// begins with P, and its changes that took the older translation away are
// left out when it is read from the backup: what a removal undoes there is
// what made the translation from Sibelius as shipped. Once the installation
// is complete the journal is kept in its backup, where a removal reads it.

namespace {

constexpr size_t kRecordChars = kWalkPathChars + 32;
// No record is shorter: an op, a digit, two tabs, the CRC, CR LF.
constexpr size_t kShortestRecord = 14;

// A journal is read whole into memory; none is ever near this size.
constexpr size_t kLargestJournal = 64 * 1024 * 1024;

// Indexed by JournalKind.
const JournalKindInfo kKinds[] = {
    // letter, argument, keeps an original, creates, undo, removal
    {L'D', JournalArg::TargetName, false, true, JournalUndo::RemoveFolder, RemovalPass::Changes},
    {L'A', JournalArg::TargetName, false, true, JournalUndo::DeleteFile, RemovalPass::Changes},
    {L'R', JournalArg::TargetName, true, true, JournalUndo::PutBack, RemovalPass::Changes},
    {L'S', JournalArg::PackageSlot, false, false, JournalUndo::ClearSlot, RemovalPass::Never},
    {L'K', JournalArg::EntryScope, false, false, JournalUndo::DeleteEntry, RemovalPass::Entry},
    {L'V', JournalArg::EntryScope, true, false, JournalUndo::RestoreEntry, RemovalPass::Entry},
    {L'C', JournalArg::None, false, false, JournalUndo::NotAChange, RemovalPass::Never},
    {L'X', JournalArg::None, false, false, JournalUndo::NotAChange, RemovalPass::Never},
    {L'U', JournalArg::None, false, false, JournalUndo::NotAChange, RemovalPass::Never},
    {L'P', JournalArg::None, false, false, JournalUndo::NotAChange, RemovalPass::Never},
    {L'O', JournalArg::TargetName, true, false, JournalUndo::TakeBack, RemovalPass::UpdateOnly},
    {L'B', JournalArg::TargetName, false, false, JournalUndo::ReturnToBackup, RemovalPass::UpdateOnly},
    {L'E', JournalArg::TargetName, false, false, JournalUndo::MakeFolder, RemovalPass::UpdateOnly},
    {L'F', JournalArg::TargetName, false, false, JournalUndo::RemoveFolder, RemovalPass::UpdateOnly},
    {L'M', JournalArg::TargetName, false, false, JournalUndo::ReturnFromAside, RemovalPass::UpdateOnly},
};
static_assert(COUNTOF(kKinds) == size_t(JournalKind::MovedAside) + 1, "a row for every kind");

uint32_t RecordCrc(const WCHAR *text, size_t chars)
{
    return Crc32Update(0, text, chars * sizeof(WCHAR));
}

bool FullPath(const WCHAR *path, WCHAR (&full)[kWalkPathChars])
{
    DWORD len = GetFullPathNameW(path, kWalkPathChars, full, nullptr);
    return len > 0 && len < kWalkPathChars;
}

// The part of `path` below `folder`, both made full, when `path` is written
// as Windows reads it: no "." or "..", no doubled or forward slashes, no
// trailing dots, no stream. Otherwise nullptr.
const WCHAR *PlainPathBelow(const WCHAR *path, const WCHAR *folder, WCHAR (&full)[kWalkPathChars])
{
    WCHAR fullFolder[kWalkPathChars];
    if (!FullPath(path, full) || wcscmp(full, path) || !FullPath(folder, fullFolder))
        return nullptr;
    const WCHAR *below = PathBelow(full, fullFolder);
    return below && *below && !wcschr(below, L':') ? below : nullptr;
}

// Whether the full path `full` is the folder `folder` or lies below it.
bool AtOrBelow(const WCHAR *full, const WCHAR *folder)
{
    WCHAR fullFolder[kWalkPathChars];
    return !FullPath(folder, fullFolder) || !_wcsicmp(full, fullFolder) || PathBelow(full, fullFolder);
}

// A name the installation changes: in the target folder, outside its own
// work folder and backup.
bool IsTargetName(const WCHAR *name)
{
    WCHAR path[kWalkPathChars], full[kWalkPathChars], work[kPathChars], backup[kPathChars];
    if (!ComposeInstallPath<InstallPath::TargetEntry>(path, name) || !FullPath(path, full) ||
        !ComposeInstallPath<InstallPath::WorkFolder>(work) || !ComposeInstallPath<InstallPath::BackupFolder>(backup))
        return false;
    const WCHAR *below = PlainPathBelow(full, TargetDir, path);
    return below && !wcscmp(below, name) && !AtOrBelow(full, work) && !AtOrBelow(full, backup);
}

// A slot of a package, this one's or another copy's: a full path, written
// plainly, that ends in "\patches\" and a managed file's name.
bool IsAnySlot(const WCHAR *path)
{
    WCHAR full[kWalkPathChars];
    if (!FullPath(path, full) || wcscmp(full, path))
        return false;
    size_t chars = wcslen(path);
    WCHAR patches[32];
    if (!ComposePath(patches, kPatchesFolderFormat, L""))
        return false;
    for (size_t i = 0; ManagedFiles[i]; i++) {
        WCHAR tail[kPathChars];
        size_t tailChars = ComposePath(tail, L"%s\\%s", patches, ManagedFiles[i]) ? wcslen(tail) : 0;
        if (tailChars && chars > tailChars && !_wcsicmp(path + chars - tailChars, tail))
            return true;
    }
    return false;
}

// Whether `arg` is what a record whose argument is `kind` may name.
bool ArgumentFits(JournalArg kind, const WCHAR *arg, JournalPlace place)
{
    EntryScope scope;
    switch (kind) {
    case JournalArg::None:
        return !*arg;
    case JournalArg::TargetName:
        return IsTargetName(arg);
    case JournalArg::PackageSlot:
        // Written by earlier versions only, which copied originals into the
        // package. An installation cut short may be undone from another copy
        // of its package, or from none: a slot of another copy is accepted,
        // and its undo leaves it alone (IsOwnSlot). The backup's are never
        // acted on.
        return place == JournalPlace::Backup || IsAnySlot(arg);
    case JournalArg::EntryScope:
        return EntryScopeFromArg(arg, &scope);
    }
    return false;
}

} // namespace

bool PlaceEntry(JournalPlace place, const WCHAR *name, WCHAR (&path)[kPathChars])
{
    switch (place) {
    case JournalPlace::WorkFolder:
        return ComposeInstallPath<InstallPath::WorkEntry>(path, name);
    case JournalPlace::Backup:
        return ComposeInstallPath<InstallPath::BackupEntry>(path, name);
    }
    return false;
}

const JournalKindInfo &KindInfo(JournalKind kind)
{
    return kKinds[static_cast<size_t>(kind)];
}

bool KindOfLetter(WCHAR letter, JournalKind *kind)
{
    for (size_t i = 0; i < COUNTOF(kKinds); i++) {
        if (kKinds[i].letter == letter) {
            *kind = static_cast<JournalKind>(i);
            return true;
        }
    }
    return false;
}

bool IsOwnSlot(const WCHAR *path)
{
    WCHAR patches[kPathChars], full[kWalkPathChars];
    const WCHAR *below =
        ComposeInstallPath<InstallPath::PatchesFolder>(patches) ? PlainPathBelow(path, patches, full) : nullptr;
    for (size_t i = 0; below && ManagedFiles[i]; i++) {
        if (!_wcsicmp(below, ManagedFiles[i]))
            return true;
    }
    return false;
}

Journal::~Journal() = default;

bool Journal::Create()
{
    WCHAR path[kPathChars];
    if (!PlaceEntry(JournalPlace::WorkFolder, kJournalName, path))
        return false;
    file_ = ObjectHandle(ChangeCreateFile(path));
    size_ = 0;
    tail_ = false;
    changes_ = undone_ = 0;
    damaged_ = committed_ = removing_ = updating_ = false;
    place_ = JournalPlace::WorkFolder;
    return file_.IsValid();
}

bool Journal::Open(bool *missing, JournalPlace place)
{
    WCHAR path[kPathChars];
    *missing = false;
    place_ = place;
    if (!PlaceEntry(place, kJournalName, path))
        return false;
    file_ = ObjectHandle(
        CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_.IsValid())
        *missing = GetLastError() == ERROR_FILE_NOT_FOUND;
    return file_.IsValid();
}

bool Journal::Read()
{
    LARGE_INTEGER size, start = {};
    if (!GetFileSizeEx(file_.Get(), &size) || size.QuadPart > LONGLONG(kLargestJournal) ||
        !SetFilePointerEx(file_.Get(), start, nullptr, FILE_BEGIN))
        return false;
    DWORD bytes = static_cast<DWORD>(size.QuadPart), got = 0;
    if (!Reserve(bytes) || !ReadFile(file_.Get(), text_.Get(), bytes, &got, nullptr) || got != bytes)
        return false;
    Take(bytes);
    return true;
}

bool Journal::ReadBytes(const void *bytes, size_t size, JournalPlace place)
{
    place_ = place;
    if (size > kLargestJournal || !Reserve(size))
        return false;
    memcpy(text_.Get(), bytes, size);
    Take(size);
    return true;
}

bool Journal::Reserve(size_t bytes)
{
    size_t chars = bytes / sizeof(WCHAR);
    return text_.Reset(bytes + sizeof(WCHAR)) && records_.Reset((chars / kShortestRecord + 1) * sizeof(JournalRecord));
}

// Parses the `bytes` in the text just read.
void Journal::Take(size_t bytes)
{
    size_t chars = bytes / sizeof(WCHAR);
    static_cast<WCHAR *>(text_.Get())[chars] = 0;
    chars_ = chars;
    size_ = 0;
    changes_ = undone_ = 0;
    committed_ = removing_ = updating_ = false;
    damaged_ = !Parse();
    // What follows the last whole record goes before anything is appended.
    tail_ = size_ != bytes;
}

// Reads the records one by one; false at a damaged one.
bool Journal::Parse()
{
    WCHAR *text = static_cast<WCHAR *>(text_.Get());
    // Counted, not ended by a zero: a damaged record may hold zeros.
    WCHAR *end = text + chars_;
    for (WCHAR *line = text; line < end;) {
        WCHAR *eol = line;
        while (eol + 1 < end && !(eol[0] == L'\r' && eol[1] == L'\n'))
            eol++;
        // The last record, cut short by a crash: nothing follows it.
        bool last = eol + 2 >= end;
        WCHAR *crcTab = eol;
        while (crcTab > line && *crcTab != L'\t')
            crcTab--;
        WCHAR *argTab = line;
        while (argTab < crcTab && *argTab != L'\t')
            argTab++;
        WCHAR *digitsEnd = nullptr;
        unsigned long number = argTab - line > 1 ? wcstoul(line + 1, &digitsEnd, 10) : 0;
        bool whole = eol + 1 < end && eol[0] == L'\r' && crcTab > line && argTab < crcTab && eol - crcTab == 9 &&
                     digitsEnd == argTab && line[1] >= L'0' && line[1] <= L'9';
        if (whole) {
            WCHAR hex[9];
            memcpy(hex, crcTab + 1, 8 * sizeof(WCHAR));
            hex[8] = 0;
            whole = wcstoul(hex, nullptr, 16) == RecordCrc(line, crcTab - line);
        }
        if (!whole)
            return last;
        *argTab = 0;
        *crcTab = 0;
        JournalKind kind;
        if (!KindOfLetter(line[0], &kind) || !Accept({kind, static_cast<unsigned>(number), argTab + 1, false}))
            return false;
        line = eol + 2;
        size_ = (line - text) * sizeof(WCHAR);
    }
    return true;
}

// Takes in one whole record; false when it does not fit where it stands.
bool Journal::Accept(const JournalRecord &r)
{
    JournalRecord *records = static_cast<JournalRecord *>(records_.Get());
    if (!ArgumentFits(r.Info().arg, r.arg, place_))
        return false;
    switch (r.kind) {
    case JournalKind::ChangeUndone:
        // Before the commit undone last first; in a removal each change once.
        if (r.number >= changes_ || records[r.number].undone ||
            (committed_ ? !removing_ : r.number != changes_ - undone_ - 1))
            return false;
        records[r.number].undone = true;
        undone_++;
        return true;
    case JournalKind::Commit:
        if (committed_ || undone_)
            return false;
        committed_ = true;
        return true;
    case JournalKind::RemovalBegun:
        if (!committed_ || removing_)
            return false;
        removing_ = true;
        return true;
    case JournalKind::UpdateBegun:
        if (changes_ || committed_ || updating_)
            return false;
        updating_ = true;
        return true;
    case JournalKind::SetAside:
    case JournalKind::OriginalBack:
    case JournalKind::FolderRemoved:
    case JournalKind::AsideFolder:
    case JournalKind::MovedAside:
        if (!updating_)
            return false;
        break;
    case JournalKind::FolderCreated:
    case JournalKind::FileAdded:
    case JournalKind::Replaced:
    case JournalKind::PackageSlot:
    case JournalKind::EntryCreated:
    case JournalKind::EntryTakenOver:
        break;
    }
    if (committed_ || undone_)
        return false;
    if (place_ == JournalPlace::Backup && r.Info().pass == RemovalPass::UpdateOnly)
        return true;
    records[changes_++] = r;
    return true;
}

bool Journal::Write(const WCHAR *record, size_t chars, bool counted)
{
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size_);
    DWORD bytes = static_cast<DWORD>(chars * sizeof(WCHAR)), written = 0;
    // Whatever a crash or a failed write left after the last whole record
    // goes first: no record may follow one that does not check out.
    if (!SetFilePointerEx(file_.Get(), at, nullptr, FILE_BEGIN) || (tail_ && !SetEndOfFile(file_.Get())))
        return false;
    tail_ = false;
    bool ok = counted ? ChangeAppend(file_.Get(), record, bytes)
                      : WriteFile(file_.Get(), record, bytes, &written, nullptr) && written == bytes &&
                            FlushFileBuffers(file_.Get());
    if (ok)
        size_ += bytes;
    tail_ = !ok;
    return ok;
}

bool Journal::Append(JournalKind kind, const WCHAR *arg, unsigned number)
{
    WCHAR record[kRecordChars];
    int len = wsprintfW(record, L"%c%u\t", KindInfo(kind).letter, number);
    size_t argLen = wcslen(arg);
    if (argLen + len + 12 >= COUNTOF(record)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    memcpy(record + len, arg, argLen * sizeof(WCHAR));
    len += static_cast<int>(argLen);
    len += wsprintfW(record + len, L"\t%08x\r\n", RecordCrc(record, len));
    return Write(record, len, true);
}

bool Journal::NoteUndone(size_t i)
{
    WCHAR record[32];
    int len = wsprintfW(record, L"%c%u\t", KindInfo(JournalKind::ChangeUndone).letter, static_cast<unsigned>(i));
    len += wsprintfW(record + len, L"\t%08x\r\n", RecordCrc(record, len));
    if (!Write(record, len, false))
        return false;
    static_cast<JournalRecord *>(records_.Get())[i].undone = true;
    undone_++;
    return true;
}

bool Journal::BeginRemoval()
{
    // Begun once: a second record would make the journal unreadable.
    if (removing_)
        return true;
    if (!Append(JournalKind::RemovalBegun, L"", 0))
        return false;
    removing_ = true;
    return true;
}

bool Journal::BeginUpdate()
{
    if (!Append(JournalKind::UpdateBegun, L"", 0))
        return false;
    updating_ = true;
    return true;
}

bool Journal::CutTo(uint64_t size)
{
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    size_ = size;
    tail_ = !(SetFilePointerEx(file_.Get(), at, nullptr, FILE_BEGIN) && SetEndOfFile(file_.Get()) &&
              FlushFileBuffers(file_.Get()));
    return !tail_;
}
