#include "install/transaction.h"
#include <stdlib.h>
#include "checks/crc32.h"
#include "checks/marker.h"
#include "checks/package.h"
#include "common/changes.h"
#include "common/state.h"
#include "install/tree.h"

// The journal is a file of records, one per line in UTF-16:
//   OP NUMBER TAB ARGUMENT TAB CRC CR LF
// where CRC is the CRC-32 of everything before its tab, in eight hex digits.
// A record is written and flushed before the change it describes is made, so
// a record that was cut short by a crash describes a change never begun:
// reading stops at the first record that is not whole.
//   D name    a folder created in the target
//   A name    a file added to the target
//   R n name  a file or folder of the target replaced; the original is o<n>
//             in the work folder until the clean-up
//   S path    a file added to the package (full path)
//   C         the commit: the installation is complete
// Every undo can be run again: it looks at what is there before it acts.

namespace {

constexpr WCHAR kJournalName[] = L"journal";
constexpr size_t kRecordChars = kWalkPathChars + 32;

// What a rollback could not put back, for the log.
constexpr size_t kReportedNames = 16;
WCHAR notRestored[kReportedNames][kWalkPathChars];
size_t notRestoredCount;
WCHAR keptFolder[kPathChars];

bool WorkFolder(WCHAR (&path)[kPathChars])
{
    return ComposePath(path, kWorkFolderFormat, TargetDir);
}

bool JournalPath(WCHAR (&path)[kPathChars])
{
    WCHAR work[kPathChars];
    return WorkFolder(work) && ComposePath(path, L"%s\\%s", work, kJournalName);
}

bool OriginalPath(unsigned number, WCHAR (&path)[kPathChars])
{
    WCHAR work[kPathChars], name[16];
    wsprintfW(name, L"o%u", number);
    return WorkFolder(work) && ComposePath(path, L"%s\\%s", work, name);
}

bool TargetPath(const WCHAR *name, WCHAR (&path)[kWalkPathChars])
{
    return ComposePath(path, L"%s\\%s", TargetDir, name);
}

uint32_t RecordCrc(const WCHAR *text, size_t chars)
{
    return Crc32Update(0, text, chars * sizeof(WCHAR));
}

struct Record {
    WCHAR op;
    unsigned number;
    const WCHAR *arg;   // points into the journal's text
};

// The journal's text, read whole; records point into it.
class JournalText {
public:
    ~JournalText() { if (text_) HeapFree(GetProcessHeap(), 0, text_); }

    // False when the journal cannot be read; a missing one holds no records.
    bool Read(bool *missing)
    {
        WCHAR path[kPathChars];
        *missing = false;
        if (!JournalPath(path))
            return false;
        ObjectHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!file.IsValid()) {
            *missing = GetLastError() == ERROR_FILE_NOT_FOUND;
            return *missing;
        }
        LARGE_INTEGER size;
        if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > 64 * 1024 * 1024)
            return false;
        DWORD bytes = static_cast<DWORD>(size.QuadPart);
        text_ = static_cast<WCHAR *>(HeapAlloc(GetProcessHeap(), 0, bytes + sizeof(WCHAR)));
        DWORD got = 0;
        if (!text_ || !ReadFile(file.Get(), text_, bytes, &got, nullptr) || got != bytes)
            return false;
        chars_ = bytes / sizeof(WCHAR);
        text_[chars_] = 0;
        return true;
    }

    // The next whole record, or false at the end or at a damaged one.
    bool Next(Record *record)
    {
        if (!text_)
            return false;
        WCHAR *line = text_ + at_;
        WCHAR *end = line;
        while (end < text_ + chars_ && *end != L'\r')
            end++;
        if (end + 1 >= text_ + chars_ || end[1] != L'\n')
            return false;
        WCHAR *crcTab = end;
        while (crcTab > line && *crcTab != L'\t')
            crcTab--;
        WCHAR *argTab = line;
        while (argTab < crcTab && *argTab != L'\t')
            argTab++;
        if (crcTab == line || argTab == crcTab || end - crcTab != 9)
            return false;
        WCHAR hex[9];
        memcpy(hex, crcTab + 1, 8 * sizeof(WCHAR));
        hex[8] = 0;
        if (wcstoul(hex, nullptr, 16) != RecordCrc(line, crcTab - line))
            return false;
        *argTab = 0;
        *crcTab = 0;
        record->op = line[0];
        record->number = wcstoul(line + 1, nullptr, 10);
        record->arg = argTab + 1;
        at_ = end + 2 - text_;
        return true;
    }

    // The most records the text could hold: none is shorter than this.
    size_t MaxRecords() const { return chars_ / 14 + 1; }

private:
    WCHAR *text_ = nullptr;
    size_t chars_ = 0, at_ = 0;
};

void NoteNotRestored(const WCHAR *name)
{
    if (notRestoredCount < kReportedNames)
        ComposePath(notRestored[notRestoredCount], L"%s", name);
    notRestoredCount++;
}

// Takes a replacing file or folder out of the original's way.
bool RemoveEntry(const WCHAR *path)
{
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return ClearTree(path, false, true);
    return ChangeDeleteOwnFile(path);
}

bool Undo(const Record &r)
{
    WCHAR target[kWalkPathChars];
    switch (r.op) {
    case L'D':
        return !TargetPath(r.arg, target) || GetFileAttributesW(target) == INVALID_FILE_ATTRIBUTES ||
               ChangeRemoveFolder(target);
    case L'A':
        return !TargetPath(r.arg, target) || GetFileAttributesW(target) == INVALID_FILE_ATTRIBUTES ||
               ChangeDeleteOwnFile(target);
    case L'S':
        return GetFileAttributesW(r.arg) == INVALID_FILE_ATTRIBUTES || ChangeDeleteFile(r.arg);
    case L'R': {
        WCHAR original[kPathChars];
        if (!TargetPath(r.arg, target) || !OriginalPath(r.number, original))
            return false;
        // No original in the work folder: it was never moved, or is back.
        if (GetFileAttributesW(original) == INVALID_FILE_ATTRIBUTES)
            return true;
        return RemoveEntry(target) && ChangeMove(original, target);
    }
    }
    return true;
}

// Undoes every record of the journal, last first, and removes the work
// folder when all of them were undone.
bool UndoJournal()
{
    notRestoredCount = 0;
    WCHAR work[kPathChars];
    if (!WorkFolder(work))
        return false;
    ComposePath(keptFolder, L"%s", work);
    JournalText journal;
    bool missing;
    if (!journal.Read(&missing))
        return false;
    // Records are undone in reverse order.
    HeapBlock block(journal.MaxRecords() * sizeof(Record));
    Record *records = static_cast<Record *>(block.Get());
    if (!records)
        return false;
    size_t count = 0;
    while (journal.Next(&records[count]))
        count++;
    SetUndoing(true);
    bool ok = true;
    for (size_t i = count; i-- > 0;) {
        if (!Undo(records[i])) {
            ok = false;
            NoteNotRestored(records[i].op == L'S' || records[i].arg[0] ? records[i].arg : L".");
        }
    }
    ok = ok && ClearTree(work, false, true);
    SetUndoing(false);
    return ok;
}

} // namespace

Transaction::Transaction() = default;
Transaction::~Transaction() = default;

bool Transaction::Begin()
{
    WCHAR work[kPathChars], journal[kPathChars];
    if (!WorkFolder(work) || !JournalPath(journal))
        return false;
    if (GetFileAttributesW(work) != INVALID_FILE_ATTRIBUTES) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    if (!ChangeCreateFolder(work))
        return false;
    journal_ = ObjectHandle(ChangeCreateFile(journal));
    active_ = journal_.IsValid();
    if (active_)
        return true;
    // Without its journal the work folder would be taken for a clean-up.
    DWORD err = GetLastError();
    RemoveDirectoryW(work);
    SetLastError(err);
    return false;
}

bool Transaction::NewWorkPath(WCHAR (&path)[kPathChars])
{
    WCHAR work[kPathChars], name[16];
    wsprintfW(name, L"n%u", nextNumber_++);
    return WorkFolder(work) && ComposePath(path, L"%s\\%s", work, name);
}

bool Transaction::Append(wchar_t op, const WCHAR *arg, unsigned number)
{
    WCHAR record[kRecordChars];
    int len = wsprintfW(record, L"%c%u\t", op, number);
    size_t argLen = wcslen(arg);
    if (argLen + len + 12 >= COUNTOF(record)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    memcpy(record + len, arg, argLen * sizeof(WCHAR));
    len += static_cast<int>(argLen);
    len += wsprintfW(record + len, L"\t%08x\r\n", RecordCrc(record, len));
    // Counted before it is written: a record that fails half-way may still
    // have reached the disk.
    records_++;
    return ChangeAppend(journal_.Get(), record, len * sizeof(WCHAR));
}

bool Transaction::CreateFolder(const WCHAR *name)
{
    WCHAR target[kWalkPathChars];
    return TargetPath(name, target) && Append(L'D', name) && ChangeCreateFolder(target);
}

bool Transaction::WillAddFile(const WCHAR *name)
{
    WCHAR target[kWalkPathChars];
    if (!TargetPath(name, target))
        return false;
    // Undoing the addition deletes whatever is there, so it must be nothing.
    if (GetFileAttributesW(target) != INVALID_FILE_ATTRIBUTES) {
        SetLastError(ERROR_FILE_EXISTS);
        return false;
    }
    return Append(L'A', name);
}

bool Transaction::AddFile(const WCHAR *name, const WCHAR *source)
{
    WCHAR target[kWalkPathChars];
    if (!TargetPath(name, target) || !WillAddFile(name) || !ChangeCopy(source, target, false, CopyFlush::ByCaller))
        return false;
    flush_.Add(target);
    return true;
}

bool Transaction::FlushFolder(const WCHAR *name)
{
    WCHAR target[kWalkPathChars];
    return TargetPath(name, target) && FlushTree(target, flush_);
}

bool Transaction::Replace(const WCHAR *name, const WCHAR *built)
{
    WCHAR target[kWalkPathChars], original[kPathChars];
    unsigned number = nextNumber_++;
    // A file that could be renamed but not deleted afterwards (read-only, or
    // held open by a program that lets others rename it) would stay behind
    // in the work folder: it stops the installation before it is touched.
    return TargetPath(name, target) && OriginalPath(number, original) && CanRemove(target) &&
           Append(L'R', name, number) && ChangeMove(target, original) && ChangeMove(built, target);
}

bool Transaction::AddPackageFile(const WCHAR *path, const WCHAR *source)
{
    // The journal must name the file however the package folder was given.
    WCHAR full[kWalkPathChars];
    DWORD len = GetFullPathNameW(path, COUNTOF(full), full, nullptr);
    if (len == 0 || len >= COUNTOF(full))
        return false;
    if (GetFileAttributesW(full) != INVALID_FILE_ATTRIBUTES) {
        SetLastError(ERROR_FILE_EXISTS);
        return false;
    }
    // A second name for the file costs nothing where the package lies on the
    // target's volume; elsewhere it is copied.
    return Append(L'S', full) && (ChangeLink(source, full) || ChangeCopy(source, full, false));
}

bool Transaction::Commit()
{
    if (!Flushed() || !Append(L'C', L""))
        return false;
    journal_.Close();
    // The installation is complete: the originals are no longer needed. If
    // they cannot all be removed now, the next start finishes the clean-up.
    FinishUnfinishedInstall();
    return true;
}

bool Transaction::Rollback()
{
    // No flush may still hold a file that is about to be removed.
    flush_.Finish();
    journal_.Close();
    return UndoJournal();
}

bool Transaction::Discard()
{
    if (records_ > 0 || !Rollback())
        return false;
    active_ = false;
    return true;
}

Unfinished FindUnfinishedInstall()
{
    WCHAR work[kPathChars];
    if (!WorkFolder(work) || GetFileAttributesW(work) == INVALID_FILE_ATTRIBUTES)
        return Unfinished::None;
    JournalText journal;
    bool missing = false;
    if (journal.Read(&missing) && !missing) {
        Record r;
        while (journal.Next(&r))
            if (r.op == L'C')
                return Unfinished::CleanUp;
        return Unfinished::Changes;
    }
    // The journal goes last but one when the clean-up removes the work
    // folder; before the journal is made, nothing has been changed.
    WCHAR marker[kPathChars];
    if (missing && ComposePath(marker, L"%s\\%s", TargetDir, kInstallMarkerName) &&
        GetFileAttributesW(marker) != INVALID_FILE_ATTRIBUTES)
        return Unfinished::CleanUp;
    return Unfinished::Changes;
}

bool UndoUnfinishedInstall()
{
    return UndoJournal();
}

bool FinishUnfinishedInstall()
{
    notRestoredCount = 0;
    WCHAR work[kPathChars], journal[kPathChars];
    if (!WorkFolder(work) || !JournalPath(journal))
        return false;
    ComposePath(keptFolder, L"%s", work);
    // Everything but the journal first, so that a clean-up cut short is still
    // recognised as one.
    bool ok = true;
    ForEachEntry(work, [&](const WIN32_FIND_DATAW &entry, const WCHAR *child) {
        if (wcscmp(entry.cFileName, kJournalName))
            ok = RemoveEntry(child) && ok;
        return true;
    });
    ok = ok && (GetFileAttributesW(journal) == INVALID_FILE_ATTRIBUTES || ChangeDeleteFile(journal)) &&
         ChangeRemoveFolder(work);
    return ok;
}

size_t NotRestoredCount()
{
    return notRestoredCount;
}

const WCHAR *NotRestored(size_t i)
{
    return i < notRestoredCount && i < kReportedNames ? notRestored[i] : nullptr;
}

const WCHAR *KeptFolder()
{
    return keptFolder;
}
