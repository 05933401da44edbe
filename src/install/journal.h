// The installation's journal: what Install changed, in order, written and
// flushed before each change is made, so that the change can be undone after
// a failure or at the next start, even after a power cut.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "common/handles.h"

struct JournalRecord {
    WCHAR op;
    unsigned number;
    const WCHAR *arg;   // points into the journal's text
    bool undone;
};

// Whether `path` is a slot of the package this installer runs from; a slot
// of another copy of it, which an installation cut short may name, is not.
bool IsOwnSlot(const WCHAR *path);

class Journal {
public:
    Journal() = default;
    ~Journal();
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    // The journal in the work folder, made new or opened, or with
    // `inBackup` the one in the installation's backup, whose records of the
    // package's files are never acted on (the package may be anywhere by
    // then, or gone) and so not checked against it. Either way it is
    // held by this copy of the installer alone until Close, so that no other
    // copy undoes or changes the same installation meanwhile. Open fails,
    // setting `missing`, when there is none.
    bool Create();
    bool Open(bool *missing, bool inBackup = false);
    void Close() { file_.Close(); }

    // Reads the journal whole; false when it cannot be read. A journal that
    // does not check out anywhere but in its last record (cut short by a
    // crash), or that names a path the installation never changes, is
    // damaged: nothing it lists may be acted on.
    bool Read();
    bool Damaged() const { return damaged_; }
    bool Committed() const { return committed_; }
    // A committed installation whose removal has begun.
    bool Removing() const { return removing_; }
    // The changes it lists, in the order they were made, and how many of
    // them have been undone already: before the commit the last ones, last
    // first; in a removal any of them, each once.
    size_t Changes() const { return changes_; }
    const JournalRecord &Change(size_t i) const { return static_cast<const JournalRecord *>(records_.Get())[i]; }
    size_t Undone() const { return undone_; }

    // Appends a record, on disk before it returns (a change of its own).
    bool Append(WCHAR op, const WCHAR *arg, unsigned number);
    // Records that change `i` is undone, on disk before it returns.
    bool NoteUndone(size_t i);
    // Records that the removal of the committed installation has begun, as
    // a change of its own.
    bool BeginRemoval();
    // The journal's length, and the records after `size` bytes taken back.
    uint64_t Size() const { return size_; }
    bool CutTo(uint64_t size);

private:
    bool Parse();
    bool Accept(const JournalRecord &record);
    bool Write(const WCHAR *record, size_t chars, bool counted);

    ObjectHandle file_;
    HeapBlock text_{0}, records_{0};
    size_t chars_ = 0;
    uint64_t size_ = 0;   // up to the end of the last whole record
    size_t changes_ = 0, undone_ = 0;
    bool damaged_ = false, committed_ = false, removing_ = false, inBackup_ = false;
    // Something follows the last whole record: a record cut short, or a
    // write that failed.
    bool tail_ = false;
};
