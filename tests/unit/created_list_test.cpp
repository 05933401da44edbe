// The backup's list of what the installation created (install/backup.h):
// written from a journal's changes over the target as the installation left
// it, and read back by the one reader a removal uses.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "install/backup.h"
#include "install/journal.h"
#include "installations.h"
#include "target_folder.h"
#include "temp_dir.h"
#include "test_support.h"

namespace {

class CreatedListTest : public TargetFolderTest {
protected:
    void SetUp() override
    {
        TargetFolderTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WriteTree(target_.Path(), {{L"Новая\\", ""},
                                               {L"Новая\\a.txt", "добавлен"},
                                               {L"Sibelius.ini", "[заменён]"},
                                               {L"Языки\\", ""},
                                               {L"Языки\\Вложенная\\", ""},
                                               {L"Языки\\Вложенная\\b.txt", "в папке"},
                                               {L"Чужой.txt", "не установщика"},
                                               {BackupFolder(L"") + L"\\", ""}}));
    }
    std::wstring ListPath() const { return BackupFolder(target_.Path()) + L"\\" + kCreatedListName; }
};

// Whether the list has `name` as a file with `content`, as it is now.
void ExpectFile(const CreatedList &list, const std::wstring &name, const std::string &content)
{
    const Listed *listed = list.Find(name.c_str());
    ASSERT_NE(nullptr, listed) << Utf8(name);
    EXPECT_TRUE(listed->measured) << Utf8(name);
    EXPECT_EQ(content.size(), listed->size) << Utf8(name);
    EXPECT_EQ(ReferenceCrc32(content), listed->crc) << Utf8(name);
}

// Each folder added, each file added, and what replaced an original with
// everything below it when it is a folder; not the entry, the package's
// files, nor what the installation did not make. Undone or not, a change
// made what it made.
TEST_F(CreatedListTest, ListsWhatTheChangesCreatedAndReadsBack)
{
    TempDir elsewhere;
    const std::string journalBytes = Utf16Bytes(
        JournalRecordText(JournalKind::FolderCreated, 0, L"Новая") +
        JournalRecordText(JournalKind::FileAdded, 0, L"Новая\\a.txt") +
        JournalRecordText(JournalKind::Replaced, 1, L"Sibelius.ini") +
        JournalRecordText(JournalKind::Replaced, 2, L"Языки") +
        JournalRecordText(JournalKind::PackageSlot, 0, elsewhere / L"patches\\x.dll") +
        JournalRecordText(JournalKind::EntryCreated, 0, L"") +
        JournalRecordText(JournalKind::EntryTakenOver, 3, L"HKCU") +
        JournalRecordText(JournalKind::ChangeUndone, 6, L""));
    Journal journal;
    ASSERT_TRUE(journal.ReadBytes(journalBytes.data(), journalBytes.size(), JournalPlace::Backup));
    ASSERT_FALSE(journal.Damaged());
    ASSERT_TRUE(WriteCreatedList(journal, ListPath().c_str()));

    CreatedList list;
    ASSERT_TRUE(list.Load());
    const std::wstring folders[] = {L"Новая\\", L"Языки\\", L"Языки\\Вложенная\\"};
    for (const std::wstring &folder : folders) {
        const Listed *listed = list.Find(folder.c_str());
        ASSERT_NE(nullptr, listed) << Utf8(folder);
        EXPECT_FALSE(listed->measured) << Utf8(folder);
    }
    ExpectFile(list, L"Новая\\a.txt", "добавлен");
    ExpectFile(list, L"Sibelius.ini", "[заменён]");
    ExpectFile(list, L"Языки\\Вложенная\\b.txt", "в папке");
    // Windows's names do not tell case apart.
    ExpectFile(list, L"SIBELIUS.INI", "[заменён]");
    const std::wstring notListed[] = {L"Чужой.txt", L"Новая", L"Языки", L"", L"HKCU", elsewhere / L"patches\\x.dll"};
    for (const std::wstring &name : notListed)
        EXPECT_EQ(nullptr, list.Find(name.c_str())) << Utf8(name);
    // Six lines of names and the line of their CRC.
    const std::string bytes = ReadBytesOrEmpty(ListPath());
    const std::wstring text(reinterpret_cast<const wchar_t *>(bytes.data()), bytes.size() / sizeof(wchar_t));
    EXPECT_EQ(7, std::count(text.begin(), text.end(), L'\n'));
}

// A list not written whole is not read: a removal without it could not tell
// the user's files from the installation's.
TEST_F(CreatedListTest, AListNotWrittenWholeIsNotRead)
{
    const std::string whole = CreatedListText({L"Новая\\", L"Новая\\a.txt\t16\t0badf00d"});
    const struct Case {
        const char *name;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"whole", whole, true},
        {"an earlier version's: names alone", CreatedListText({L"Новая\\", L"Новая\\a.txt"}), true},
        {"empty but for its CRC", CreatedListText({}), true},
        {"a character changed", std::string(whole).replace(2, 1, 1, '\x5c'), false},
        {"without its CRC line", whole.substr(0, whole.size() - 20), false},
        {"cut short in its CRC line", whole.substr(0, whole.size() - 4), false},
        {"an odd byte after it", whole + "x", false},
        {"nothing", "", false},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(WriteBytes(ListPath(), c.bytes)) << c.name;
        CreatedList list;
        EXPECT_EQ(c.loads, list.Load()) << c.name;
    }
    ASSERT_TRUE(WriteBytes(ListPath(), whole));
    CreatedList list;
    ASSERT_TRUE(list.Load());
    const Listed *file = list.Find(L"Новая\\a.txt");
    ASSERT_NE(nullptr, file);
    EXPECT_TRUE(file->measured);
    EXPECT_EQ(16u, file->size);
    EXPECT_EQ(0x0badf00du, file->crc);
    ASSERT_TRUE(WriteBytes(ListPath(), CreatedListText({L"Новая\\a.txt"})));
    ASSERT_TRUE(list.Load());
    ASSERT_NE(nullptr, list.Find(L"Новая\\a.txt"));
    EXPECT_FALSE(list.Find(L"Новая\\a.txt")->measured);
}

} // namespace
