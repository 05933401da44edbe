// The order in which a removal undoes a complete installation
// (install/undo.h), over journals read from bytes: the target's files and
// folders last first, then the marker, then the entry in "Programs and
// Features"; the package's files never, and nothing undone twice.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string>
#include <vector>
#include "install/journal.h"
#include "install/undo.h"
#include "installations.h"
#include "target_folder.h"
#include "temp_dir.h"
#include "test_support.h"

namespace {

class RemovalOrderTest : public TargetFolderTest {};

// A backup's journal in the order an installation writes it, but with a
// folder made after the entry, so that the passes, not the journal's order,
// are seen to put the entry last.
std::wstring Installation(const TempDir &elsewhere)
{
    return JournalRecordText(JournalKind::FolderCreated, 0, L"a") +                           // 0
           JournalRecordText(JournalKind::FileAdded, 0, L"a\\f.txt") +                        // 1
           JournalRecordText(JournalKind::Replaced, 2, L"Sibelius.ini") +                     // 2
           JournalRecordText(JournalKind::PackageSlot, 0, elsewhere / L"patches\\x.dll") +    // 3
           JournalRecordText(JournalKind::FileAdded, 0, kInstallMarkerName) +                 // 4
           JournalRecordText(JournalKind::EntryCreated, 0, L"") +                             // 5
           JournalRecordText(JournalKind::EntryTakenOver, 6, L"HKCU") +                       // 6
           JournalRecordText(JournalKind::FolderCreated, 0, L"b") +                           // 7
           JournalRecordText(JournalKind::Commit, 0, L"") + JournalRecordText(JournalKind::RemovalBegun, 0, L"");
}

TEST_F(RemovalOrderTest, ChangesThenTheMarkerThenTheEntry)
{
    TempDir elsewhere;
    const struct Case {
        const char *name;
        std::vector<unsigned> undone;  // in the order a removal cut short undid them
        std::vector<size_t> order;
    } cases[] = {
        {"nothing undone yet", {}, {7, 2, 1, 0, 4, 6, 5}},
        {"cut short in the first pass", {7, 2}, {1, 0, 4, 6, 5}},
        {"the changes undone", {7, 2, 1, 0}, {4, 6, 5}},
        {"the marker gone", {7, 2, 1, 0, 4}, {6, 5}},
        {"one entry left", {7, 2, 1, 0, 4, 6}, {5}},
        {"everything undone", {7, 2, 1, 0, 4, 6, 5}, {}},
    };
    for (const Case &c : cases) {
        std::wstring text = Installation(elsewhere);
        for (unsigned i : c.undone)
            text += JournalRecordText(JournalKind::ChangeUndone, i, L"");
        const std::string bytes = Utf16Bytes(text);
        Journal journal;
        ASSERT_TRUE(journal.ReadBytes(bytes.data(), bytes.size(), JournalPlace::Backup)) << c.name;
        ASSERT_FALSE(journal.Damaged()) << c.name;
        std::vector<size_t> order;
        EXPECT_TRUE(ForEachLeft(journal, [&](size_t i) {
            order.push_back(i);
            return true;
        })) << c.name;
        EXPECT_EQ(c.order, order) << c.name;
        // A removal cut short was making the first change left.
        EXPECT_EQ(c.order.empty() ? SIZE_MAX : c.order.front(), InFlight(journal)) << c.name;
    }
}

// The walk stops at the first change whose visit fails: the removal goes no
// further than the change it could not undo.
TEST_F(RemovalOrderTest, StopsAtTheFirstChangeThatFails)
{
    TempDir elsewhere;
    const std::string bytes = Utf16Bytes(Installation(elsewhere));
    Journal journal;
    ASSERT_TRUE(journal.ReadBytes(bytes.data(), bytes.size(), JournalPlace::Backup));
    std::vector<size_t> visited;
    EXPECT_FALSE(ForEachLeft(journal, [&](size_t i) {
        visited.push_back(i);
        return i != 1;
    }));
    EXPECT_EQ((std::vector<size_t>{7, 2, 1}), visited);
}

} // namespace
