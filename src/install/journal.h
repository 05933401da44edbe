// The installation's journal: what Install changed, in order, written and
// flushed before each change is made, so that the change can be undone after
// a failure or at the next start, even after a power cut.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "common/handles.h"
#include "common/paths.h"

// The kinds of record, each written as its letter (the table in journal.cpp).
// A change is undone as its kind's row says; the records that are not
// changes tell where the installation or its undo stands.
enum class JournalKind {
    FolderCreated,     // D name: a folder created in the target
    FileAdded,         // A name: a file added to the target
    Replaced,          // R n name: a file or folder of the target replaced; the original is o<n>
    PackageSlot,       // S path: a file added to the package (earlier versions only)
    EntryCreated,      // K scope: the entry in "Programs and Features" created
    EntryTakenOver,    // V n scope: that entry written over one that was there; its values in o<n>
    Commit,            // C: the installation is complete
    RemovalBegun,      // X: the removal of the complete installation has begun
    ChangeUndone,      // U n: the n-th change (counting from 0) is undone
    // An update's own: it replaces the installation in the backup, whose
    // translation it first takes away.
    UpdateBegun,       // P: this installation is an update
    SetAside,          // O n name: an entry of the older translation moved to o<n>
    OriginalBack,      // B n name: the older backup's original o<n> moved back in place
    FolderRemoved,     // E name: an empty folder the older translation created removed
    AsideFolder,       // F name: a folder made in the folder for added files
    MovedAside,        // M n name: someone's entry moved to the folder for added files (install/undo.h, AsidePath)
};

// What a record's argument is.
enum class JournalArg {
    None,         // empty
    TargetName,   // relative to TargetDir, below it, outside the work folder and the backup
    PackageSlot,  // the full path of a slot of a package, this one's or another copy's
    EntryScope,   // the scope of the entry in "Programs and Features" (install/uninstall_key.h)
};

// How a change is undone.
enum class JournalUndo {
    NotAChange,      // nothing: the record tells where the journal stands
    RemoveFolder,    // the folder goes, when it is a folder
    DeleteFile,      // the file goes, when it is a file
    PutBack,         // the original o<n> is renamed back over what replaced it
    ClearSlot,       // this package's slot is emptied; another copy's is left alone
    DeleteEntry,     // the entry goes
    RestoreEntry,    // the values kept in o<n> go back (a removal deletes the entry)
    TakeBack,        // the entry o<n> is renamed back to its place, which must be empty
    ReturnToBackup,  // what stands in place goes back to the older backup as its original o<n>
    MakeFolder,      // the folder is made again, when nothing is there
    ReturnFromAside, // the entry kept aside is renamed back to its place, which must be empty
};

// Where a change stands in a removal's order, in the order of the passes,
// last first within each (install/undo.h).
enum class RemovalPass {
    Never,    // left alone by a removal, or not a change
    Changes,  // the target's files and folders
    Marker,   // the marker, a file added: never a kind's own pass (RemovalPassOf)
    Entry,    // the entry in "Programs and Features", last of all
    // An update's own changes, which took the older translation away: they
    // matter until its commit, and a backup's journal is read without them.
    UpdateOnly,
};

struct JournalKindInfo {
    WCHAR letter;
    JournalArg arg;
    // The number names the original, kept as o<number> in the work folder
    // and then in the backup (a ChangeUndone's names the change; any other
    // kind's is 0).
    bool keepsOriginal;
    bool creates;  // it puts entries of its own in the target (listed in the backup)
    JournalUndo undo;
    RemovalPass pass;

    // The argument is an entry of the target, which the change made there.
    bool NamesTarget() const { return arg == JournalArg::TargetName; }
};

// The one table of the kinds, in the order of JournalKind.
const JournalKindInfo &KindInfo(JournalKind kind);
// The kind written as `letter`; false when no kind is.
bool KindOfLetter(WCHAR letter, JournalKind *kind);

struct JournalRecord {
    JournalKind kind;
    unsigned number;
    const WCHAR *arg;   // points into the journal's text
    bool undone;

    const JournalKindInfo &Info() const { return KindInfo(kind); }
};

// Where a journal is: in the work folder of an installation going on, or
// in the backup of a complete one.
enum class JournalPlace { WorkFolder, Backup };
// The entry `name` of the folder that holds the journal in `place`.
bool PlaceEntry(JournalPlace place, const WCHAR *name, WCHAR (&path)[kPathChars]);

// Whether `path` is a slot of the package this installer runs from; a slot
// of another copy of it, which an installation cut short may name, is not.
bool IsOwnSlot(const WCHAR *path);

class Journal {
public:
    Journal() = default;
    ~Journal();
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    // The journal in the work folder, made new or opened, or the one in the
    // installation's backup, whose records of the package's files are never
    // acted on (the package may be anywhere by then, or gone) and so not
    // checked against it. Either way it is held by this copy of the
    // installer alone until Close, so that no other copy undoes or changes
    // the same installation meanwhile. Open fails, setting `missing`, when
    // there is none.
    bool Create();
    bool Open(bool *missing, JournalPlace place = JournalPlace::WorkFolder);
    void Close() { file_.Close(); }

    // Reads the journal whole; false when it cannot be read. A journal that
    // does not check out anywhere but in its last record (cut short by a
    // crash), or that names a path the installation never changes, is
    // damaged: nothing it lists may be acted on.
    bool Read();
    // The same over a journal's bytes read elsewhere, from `place`: for the
    // tests and tools that read what an installer wrote, the way it reads it.
    bool ReadBytes(const void *bytes, size_t size, JournalPlace place);
    bool Damaged() const { return damaged_; }
    bool Committed() const { return committed_; }
    // A committed installation whose removal has begun.
    bool Removing() const { return removing_; }
    // An update, which replaces the installation in the backup.
    bool Updating() const { return updating_; }
    // The changes it lists, in the order they were made, and how many of
    // them have been undone already: before the commit the last ones, last
    // first; in a removal any of them, each once.
    size_t Changes() const { return changes_; }
    const JournalRecord &Change(size_t i) const { return static_cast<const JournalRecord *>(records_.Get())[i]; }
    size_t Undone() const { return undone_; }

    // Appends a record, on disk before it returns (a change of its own).
    bool Append(JournalKind kind, const WCHAR *arg, unsigned number);
    // Records that change `i` is undone, on disk before it returns.
    bool NoteUndone(size_t i);
    // Records that the removal of the committed installation has begun, as
    // a change of its own.
    bool BeginRemoval();
    // Records, before any change, that this installation is an update.
    bool BeginUpdate();
    // The journal's length, and the records after `size` bytes taken back.
    uint64_t Size() const { return size_; }
    bool CutTo(uint64_t size);

private:
    bool Reserve(size_t bytes);
    void Take(size_t bytes);
    bool Parse();
    bool Accept(const JournalRecord &record);
    bool Write(const WCHAR *record, size_t chars, bool counted);

    ObjectHandle file_;
    HeapBlock text_{0}, records_{0};
    size_t chars_ = 0;
    uint64_t size_ = 0;   // up to the end of the last whole record
    size_t changes_ = 0, undone_ = 0;
    bool damaged_ = false, committed_ = false, removing_ = false, updating_ = false;
    JournalPlace place_ = JournalPlace::WorkFolder;
    // Something follows the last whole record: a record cut short, or a
    // write that failed.
    bool tail_ = false;
};
