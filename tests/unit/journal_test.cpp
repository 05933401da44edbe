// The installation's journal read and written through install/journal.h,
// from bytes and from its file, without a window: every kind of record, a
// record damaged anywhere, names that lead out of the Sibelius folder, and
// records out of their order.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "install/journal.h"
#include "installations.h"
#include "target_folder.h"
#include "temp_dir.h"
#include "test_support.h"

namespace {

// One record to lay in a journal.
struct Rec {
    JournalKind kind;
    unsigned number;
    std::wstring arg;
};

std::string Bytes(const std::vector<Rec> &records)
{
    std::wstring text;
    for (const Rec &r : records)
        text += JournalRecordText(r.kind, r.number, r.arg);
    return Utf16Bytes(text);
}

// A record as it stands in the file, its letter and number spelt out: the
// format that journals already on users' disks have.
std::wstring Spelt(const std::wstring &letterAndNumber, const std::wstring &arg)
{
    const std::wstring record = letterAndNumber + L"\t" + arg;
    char crc[9];
    snprintf(crc, sizeof(crc), "%08x", static_cast<unsigned>(ReferenceCrc32(Utf16Bytes(record))));
    return record + L"\t" + FromUtf8(crc) + L"\r\n";
}

// A journal's records as read: the changes, and where it stands.
struct Read {
    bool damaged, committed, removing;
    std::vector<Rec> changes;
    std::vector<bool> undone;
};

class JournalTest : public TargetFolderTest {
protected:
    Read ReadOf(const std::string &bytes, JournalPlace place = JournalPlace::WorkFolder)
    {
        Journal journal;
        Read read = {};
        EXPECT_TRUE(journal.ReadBytes(bytes.data(), bytes.size(), place));
        read.damaged = journal.Damaged();
        read.committed = journal.Committed();
        read.removing = journal.Removing();
        for (size_t i = 0; i < journal.Changes(); i++) {
            const JournalRecord &r = journal.Change(i);
            read.changes.push_back({r.kind, r.number, r.arg});
            read.undone.push_back(r.undone);
        }
        return read;
    }
};

// Whether `read` lists just `changes`, in order.
void ExpectChanges(const std::vector<Rec> &changes, const Read &read)
{
    ASSERT_EQ(changes.size(), read.changes.size());
    for (size_t i = 0; i < changes.size(); i++) {
        EXPECT_EQ(changes[i].kind, read.changes[i].kind) << i;
        EXPECT_EQ(changes[i].number, read.changes[i].number) << i;
        EXPECT_EQ(Utf8(changes[i].arg), Utf8(read.changes[i].arg)) << i;
    }
}

// A slot of another copy of the package, as an earlier version recorded it.
std::wstring OtherSlot(const TempDir &dir)
{
    return dir / L"Another copy\\" + Slot(ManagedFiles[2]);
}

// A change of every kind, each with the argument and number it takes.
std::vector<Rec> EveryChange(const TempDir &elsewhere)
{
    return {
        {JournalKind::FolderCreated, 0, L"Новая папка"},
        {JournalKind::FileAdded, 0, L"Новая папка\\файл.txt"},
        {JournalKind::Replaced, 3, kSpanishFolder},
        {JournalKind::PackageSlot, 0, OtherSlot(elsewhere)},
        {JournalKind::EntryCreated, 0, L""},
        {JournalKind::EntryTakenOver, 7, L"HKCU"},
    };
}

// Journals of earlier versions are read as they were written: each kind's
// letter is part of the format, and so are the undo and the commit records.
TEST_F(JournalTest, ReadsTheRecordsEarlierVersionsWrote)
{
    TempDir elsewhere;
    const std::wstring slot = OtherSlot(elsewhere);
    const std::wstring text = Spelt(L"D0", L"Папка") + Spelt(L"A0", L"Папка\\a.txt") + Spelt(L"R4", kSpanishFolder) +
                              Spelt(L"S0", slot) + Spelt(L"K0", L"") + Spelt(L"V5", L"HKCU") + Spelt(L"C0", L"") +
                              Spelt(L"X0", L"") + Spelt(L"U3", L"") + Spelt(L"U0", L"");
    const Read read = ReadOf(Utf16Bytes(text));
    EXPECT_FALSE(read.damaged);
    EXPECT_TRUE(read.committed);
    EXPECT_TRUE(read.removing);
    ExpectChanges({{JournalKind::FolderCreated, 0, L"Папка"},
                   {JournalKind::FileAdded, 0, L"Папка\\a.txt"},
                   {JournalKind::Replaced, 4, kSpanishFolder},
                   {JournalKind::PackageSlot, 0, slot},
                   {JournalKind::EntryCreated, 0, L""},
                   {JournalKind::EntryTakenOver, 5, L"HKCU"}},
                  read);
    EXPECT_EQ((std::vector<bool>{true, false, false, true, false, false}), read.undone);
}

// What Append, NoteUndone and BeginRemoval write, the file read back gives:
// each change with its number and argument, where the journal stands, and
// which changes are undone.
TEST_F(JournalTest, EveryKindWrittenIsReadBack)
{
    TempDir elsewhere;
    const std::vector<Rec> changes = EveryChange(elsewhere);
    ASSERT_TRUE(CreateDirectoryW(WorkFolder(target_.Path()).c_str(), nullptr));
    {
        Journal journal;
        ASSERT_TRUE(journal.Create());
        for (const Rec &r : changes)
            ASSERT_TRUE(journal.Append(r.kind, r.arg.c_str(), r.number));
        ASSERT_TRUE(journal.Append(JournalKind::Commit, L"", 0));
        ASSERT_TRUE(journal.Read());
        ASSERT_TRUE(journal.BeginRemoval());
        // Begun once: a second call writes nothing.
        ASSERT_TRUE(journal.BeginRemoval());
        ASSERT_TRUE(journal.NoteUndone(2));
        ASSERT_TRUE(journal.NoteUndone(5));
    }
    Journal journal;
    bool missing = true;
    ASSERT_TRUE(journal.Open(&missing));
    EXPECT_FALSE(missing);
    ASSERT_TRUE(journal.Read());
    EXPECT_FALSE(journal.Damaged());
    EXPECT_TRUE(journal.Committed());
    EXPECT_TRUE(journal.Removing());
    EXPECT_EQ(2u, journal.Undone());
    ASSERT_EQ(changes.size(), journal.Changes());
    for (size_t i = 0; i < changes.size(); i++) {
        EXPECT_EQ(changes[i].kind, journal.Change(i).kind) << i;
        EXPECT_EQ(changes[i].number, journal.Change(i).number) << i;
        EXPECT_EQ(Utf8(changes[i].arg), Utf8(journal.Change(i).arg)) << i;
        EXPECT_EQ(i == 2 || i == 5, journal.Change(i).undone) << i;
    }
    // The same bytes as the tests' own writer lays out.
    const std::string expected = Bytes(changes) + Bytes({{JournalKind::Commit, 0, L""},
                                                         {JournalKind::RemovalBegun, 0, L""},
                                                         {JournalKind::ChangeUndone, 2, L""},
                                                         {JournalKind::ChangeUndone, 5, L""}});
    journal.Close();
    EXPECT_EQ(expected, ReadBytesOrEmpty(JournalIn(target_.Path())));
}

// A folder without its journal: nothing was changed yet, or a removal is
// complete; any other failure to open it is not a missing journal.
TEST_F(JournalTest, OpenTellsAMissingJournal)
{
    const struct {
        JournalPlace place;
        std::wstring folder;
    } places[] = {{JournalPlace::WorkFolder, WorkFolder(target_.Path())},
                  {JournalPlace::Backup, BackupFolder(target_.Path())}};
    for (const auto &p : places) {
        Journal journal;
        bool missing = false;
        ASSERT_TRUE(CreateDirectoryW(p.folder.c_str(), nullptr));
        EXPECT_FALSE(journal.Open(&missing, p.place));
        EXPECT_TRUE(missing);
        ASSERT_TRUE(WriteBytes(p.folder + L"\\journal", Bytes({{JournalKind::FolderCreated, 0, L"x"}})));
        ASSERT_TRUE(journal.Open(&missing, p.place));
        ASSERT_TRUE(journal.Read());
        EXPECT_EQ(1u, journal.Changes());
    }
}

// A journal cut short anywhere is what a crash while writing its last record
// leaves: that record's change was never begun, and the ones before it
// stand. A character changed in any record but the last means the journal
// cannot be trusted; in the last, it is a record cut short.
TEST_F(JournalTest, DamageCountsOnlyInTheLastRecord)
{
    TempDir elsewhere;
    const std::vector<Rec> changes = EveryChange(elsewhere);
    const std::string whole = Bytes(changes);
    std::vector<size_t> ends;
    for (size_t i = 1; i <= changes.size(); i++)
        ends.push_back(Bytes(std::vector<Rec>(changes.begin(), changes.begin() + i)).size());
    for (size_t cut = 0; cut < whole.size(); cut++) {
        const Read read = ReadOf(whole.substr(0, cut));
        size_t wholeRecords = 0;
        while (ends[wholeRecords] <= cut)
            wholeRecords++;
        EXPECT_FALSE(read.damaged) << "cut at " << cut;
        EXPECT_EQ(wholeRecords, read.changes.size()) << "cut at " << cut;
    }
    const size_t lastStart = ends[ends.size() - 2];
    for (size_t at = 0; at < whole.size(); at += sizeof(wchar_t)) {
        // The line end of the record before the last, damaged, joins the
        // two: they read as one record cut short.
        if (at + 2 * sizeof(wchar_t) >= lastStart && at < lastStart)
            continue;
        std::string bytes = whole;
        bytes[at] ^= 0x01;
        const bool inLast = at >= lastStart;
        const Read read = ReadOf(bytes);
        EXPECT_EQ(!inLast, read.damaged) << "character " << at / sizeof(wchar_t);
        if (inLast) {
            EXPECT_EQ(changes.size() - 1, read.changes.size()) << "character " << at / sizeof(wchar_t);
        }
    }
}

// Only the names an installation changes may be acted on: below the Sibelius
// folder, written plainly, outside its own work folder and backup; a slot of
// a package's patches folder (which the backup's journal never acts on); a
// scope the entry can have; and no argument where a record takes none.
TEST_F(JournalTest, ArgumentsAreConfinedToWhatTheInstallationChanges)
{
    TempDir elsewhere;
    const std::wstring work = WorkFolder(L""), backup = BackupFolder(L"");
    const struct Case {
        const char *name;
        Rec record;
        JournalPlace place;
        bool accepted;
    } cases[] = {
        {"a folder below the target", {JournalKind::FolderCreated, 0, L"a\\b"}, JournalPlace::WorkFolder, true},
        {"a file in a folder that leads out", {JournalKind::FileAdded, 0, L"..\\outside.txt"}, JournalPlace::WorkFolder, false},
        {"a name with a dot folder", {JournalKind::FileAdded, 0, L"a\\.\\b.txt"}, JournalPlace::WorkFolder, false},
        {"a name with a forward slash", {JournalKind::FileAdded, 0, L"a/b.txt"}, JournalPlace::WorkFolder, false},
        {"a doubled backslash", {JournalKind::FileAdded, 0, L"a\\\\b.txt"}, JournalPlace::WorkFolder, false},
        {"a trailing dot", {JournalKind::FileAdded, 0, L"b.txt."}, JournalPlace::WorkFolder, false},
        {"a stream", {JournalKind::FileAdded, 0, L"b.txt:hidden"}, JournalPlace::WorkFolder, false},
        {"a full path", {JournalKind::FileAdded, 0, elsewhere / L"b.txt"}, JournalPlace::WorkFolder, false},
        {"the target itself", {JournalKind::FolderCreated, 0, L""}, JournalPlace::WorkFolder, false},
        {"the work folder", {JournalKind::Replaced, 0, work}, JournalPlace::WorkFolder, false},
        {"the journal", {JournalKind::FileAdded, 0, work + L"\\journal"}, JournalPlace::WorkFolder, false},
        {"the backup", {JournalKind::Replaced, 0, backup}, JournalPlace::Backup, false},
        {"an original in the backup", {JournalKind::FileAdded, 0, backup + L"\\o1"}, JournalPlace::Backup, false},
        {"another copy's slot", {JournalKind::PackageSlot, 0, OtherSlot(elsewhere)}, JournalPlace::WorkFolder, true},
        {"a file not in a patches folder", {JournalKind::PackageSlot, 0, elsewhere / L"outside.txt"}, JournalPlace::WorkFolder, false},
        {"a slot's name written relative", {JournalKind::PackageSlot, 0, Slot(ManagedFiles[2])}, JournalPlace::WorkFolder, false},
        {"the backup's slot, never acted on", {JournalKind::PackageSlot, 0, elsewhere / L"outside.txt"}, JournalPlace::Backup, true},
        {"the machine's entry", {JournalKind::EntryCreated, 0, L""}, JournalPlace::WorkFolder, true},
        {"the account's entry taken over", {JournalKind::EntryTakenOver, 1, L"HKCU"}, JournalPlace::WorkFolder, true},
        {"an entry in no scope", {JournalKind::EntryCreated, 0, L"HKCR"}, JournalPlace::WorkFolder, false},
        {"a commit with an argument", {JournalKind::Commit, 0, L"x"}, JournalPlace::WorkFolder, false},
    };
    for (const Case &c : cases) {
        // Whole, a record that does not fit is damage even as the last.
        const Read read = ReadOf(Bytes({{JournalKind::FolderCreated, 0, L"first"}, c.record}), c.place);
        EXPECT_EQ(!c.accepted, read.damaged) << c.name;
        EXPECT_EQ(c.accepted ? 2u : 1u, read.changes.size()) << c.name;
    }
}

// Before the commit the undo goes last first; after the commit nothing is
// undone until the removal has begun, and then in any order, each change
// once. Nothing is changed after the commit, nor after an undo.
TEST_F(JournalTest, RecordsOutOfTheirOrderAreDamage)
{
    const Rec d0 = {JournalKind::FolderCreated, 0, L"a"}, d1 = {JournalKind::FolderCreated, 0, L"b"};
    const Rec commit = {JournalKind::Commit, 0, L""}, removal = {JournalKind::RemovalBegun, 0, L""};
    const Rec update = {JournalKind::UpdateBegun, 0, L""}, aside = {JournalKind::SetAside, 0, L"c"};
    auto undo = [](unsigned i) { return Rec{JournalKind::ChangeUndone, i, L""}; };
    const struct Case {
        const char *name;
        std::vector<Rec> records;
        bool damaged;
    } cases[] = {
        {"undone last first", {d0, d1, undo(1), undo(0)}, false},
        {"undone first before the commit", {d0, d1, undo(0)}, true},
        {"undone twice", {d0, d1, undo(1), undo(1)}, true},
        {"an undo of no change", {d0, undo(1)}, true},
        {"a change after an undo", {d0, d1, undo(1), d1}, true},
        {"committed after an undo", {d0, d1, undo(1), commit}, true},
        {"committed twice", {d0, commit, commit}, true},
        {"a change after the commit", {d0, commit, d1}, true},
        {"undone after the commit, the removal not begun", {d0, d1, commit, undo(1)}, true},
        {"a removal before the commit", {d0, removal}, true},
        {"a removal begun twice", {d0, commit, removal, removal}, true},
        {"a removal undoing in its own order", {d0, d1, commit, removal, undo(0), undo(1)}, false},
        {"a removal undoing one change twice", {d0, d1, commit, removal, undo(0), undo(0)}, true},
        {"an update's changes after its first record", {update, aside, d0, undo(1), undo(0)}, false},
        {"an update's change in a journal not begun as one", {d0, aside}, true},
        {"an update begun after a change", {d0, update, aside}, true},
        {"an update begun twice", {update, update}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.damaged, ReadOf(Bytes(c.records)).damaged) << c.name;
}

// An update's journal lists, before its commit, how it took the older
// translation away and then what Install changed. Kept in the backup, it is
// read without the first part: a removal's undo records count the changes
// that made the translation from Sibelius as shipped, and nothing of the
// older translation, gone with its backup, is ever acted on again.
TEST_F(JournalTest, ABackupsJournalIsReadWithoutTheUpdatesOwnChanges)
{
    const std::vector<Rec> older = {
        {JournalKind::MovedAside, 2, L"Resources\\es.lproj\\Мои заметки.txt"},
        {JournalKind::AsideFolder, 0, L"Добавленные"},
        {JournalKind::SetAside, 0, L"Словари\\Термины.txt"},
        {JournalKind::FolderRemoved, 0, L"Словари"},
        {JournalKind::SetAside, 1, kSpanishFolder},
        {JournalKind::OriginalBack, 3, kSpanishFolder},
    };
    const std::vector<Rec> newer = {
        {JournalKind::Replaced, 2, kSpanishFolder},
        {JournalKind::FileAdded, 0, L"Новый.txt"},
        {JournalKind::EntryTakenOver, 4, L""},
    };
    std::vector<Rec> records = {{JournalKind::UpdateBegun, 0, L""}};
    records.insert(records.end(), older.begin(), older.end());
    records.insert(records.end(), newer.begin(), newer.end());
    records.push_back({JournalKind::Commit, 0, L""});
    records.push_back({JournalKind::RemovalBegun, 0, L""});
    records.push_back({JournalKind::ChangeUndone, 1, L""});
    const std::string bytes = Bytes(records);

    std::vector<Rec> all = older;
    all.insert(all.end(), newer.begin(), newer.end());
    const Read work = ReadOf(bytes, JournalPlace::WorkFolder);
    EXPECT_FALSE(work.damaged);
    ExpectChanges(all, work);
    EXPECT_TRUE(work.undone[1]);

    const Read backup = ReadOf(bytes, JournalPlace::Backup);
    EXPECT_FALSE(backup.damaged);
    EXPECT_TRUE(backup.committed);
    EXPECT_TRUE(backup.removing);
    ExpectChanges(newer, backup);
    EXPECT_EQ((std::vector<bool>{false, true, false}), backup.undone);
}

// A letter that is no kind's, in a record that checks out, is damage.
TEST_F(JournalTest, AnUnknownKindIsDamage)
{
    const std::string bytes = Bytes({{JournalKind::FolderCreated, 0, L"a"}}) + Utf16Bytes(Spelt(L"Q0", L"x")) +
                              Bytes({{JournalKind::FolderCreated, 0, L"b"}});
    const Read read = ReadOf(bytes);
    EXPECT_TRUE(read.damaged);
    EXPECT_EQ(1u, read.changes.size());
}

} // namespace
