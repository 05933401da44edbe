#include <gtest/gtest.h>
#include "app/log_file.h"
#include "common/progress_log.h"
#include "test_support.h"

namespace {

const std::string kBom = "\xEF\xBB\xBF";

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { ResetProgramState(); }
    TempDir dir_;
};

struct MemoryView : LogView {
    std::wstring last;
    void Show(const WCHAR *text) override { last = text; }
};

} // namespace

// The file holds the whole transcript after every append, readable by others
// while it is open, beside the window's sink; a file already there is
// emptied first.
TEST_F(LogFileTest, HoldsTheWholeTranscriptAfterEveryAppend)
{
    const std::wstring path = dir_ / L"журнал установки.log";
    ASSERT_TRUE(WriteBytes(path, "an older and longer log that must not show through"));
    FileLogView file;
    MemoryView window;
    ASSERT_TRUE(file.Open(path.c_str()));
    EXPECT_EQ(kBom, ReadBytesOrEmpty(path));
    ASSERT_TRUE(AttachLogView(&file));
    ASSERT_TRUE(AttachLogView(&window));

    struct Append {
        bool line;
        std::wstring text;
        std::string fileAfter;
    } appends[] = {
        {false, L"Ищу Sibelius 6...", "Ищу Sibelius 6..."},
        {true, L"  ок!", "Ищу Sibelius 6...  ок!\r\n"},
        {true, L"", "Ищу Sibelius 6...  ок!\r\n\r\n"},
        // Outside the basic plane: a surrogate pair, four bytes.
        {true, L"** Файл \U0001D11E.txt", "Ищу Sibelius 6...  ок!\r\n\r\n** Файл \xF0\x9D\x84\x9E.txt\r\n"},
    };
    for (const Append &a : appends) {
        if (a.line)
            AppendLine(a.text.c_str());
        else
            BeginStep(a.text.c_str());
        EXPECT_EQ(kBom + a.fileAfter, ReadBytesOrEmpty(path));
        EXPECT_EQ(a.fileAfter, Utf8(window.last));
    }
}

// A log that fills up is written as far as it goes, never half a character.
TEST_F(LogFileTest, AFullLogEndsOnAWholeCharacter)
{
    const std::wstring path = dir_ / L"full.log";
    FileLogView file;
    ASSERT_TRUE(file.Open(path.c_str()));
    ASSERT_TRUE(AttachLogView(&file));
    const std::wstring filler(kLogChars - 1 - 3, L'я');
    BeginStep(filler.c_str());
    BeginStep(L"ab\U0001D11E");   // the pair's second half does not fit
    BeginStep(L"more");
    EXPECT_EQ(kBom + Utf8(filler) + "ab", ReadBytesOrEmpty(path));
}

TEST_F(LogFileTest, OpenFailsWhereNoFileCanBeCreated)
{
    FileLogView file;
    EXPECT_FALSE(file.Open((dir_ / L"no such folder\\x.log").c_str()));
    FileLogView folder;
    EXPECT_FALSE(folder.Open(dir_.Path().c_str()));
}
