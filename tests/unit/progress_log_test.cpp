#include <gtest/gtest.h>
#include "common/progress_log.h"
#include "test_support.h"

namespace {

struct MemoryView : LogView {
    std::vector<std::wstring> shown;
    void Show(const WCHAR *text) override { shown.push_back(text); }
};

class ProgressLogTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { ResetProgramState(); }
};

} // namespace

TEST_F(ProgressLogTest, HeaderAndOutcomeFormOneLine)
{
    BeginStep(L"Ищу Sibelius 6...");
    AppendLine(StepOk);
    BeginStep(L"Проверяю версию Sibelius 6...");
    AppendLine(StepFailed);
    AppendLine(L"** Неподходящая версия Sibelius 6.");
    AppendLine(L"");
    EXPECT_EQ(Utf8(L"Ищу Sibelius 6...  ок!\r\n"
                   L"Проверяю версию Sibelius 6...  ошибка!\r\n"
                   L"** Неподходящая версия Sibelius 6.\r\n"
                   L"\r\n"),
              Utf8(LogText()));
}

TEST_F(ProgressLogTest, EmptyLineOnEmptyLogIsJustTheLineBreak)
{
    AppendLine(L"");
    EXPECT_EQ(std::wstring(L"\r\n"), LogText());
}

TEST_F(ProgressLogTest, EachPieceIsCutToTheRoomLeft)
{
    std::wstring filler(kLogChars - 1 - 5, L'x');
    BeginStep(filler.c_str());
    AppendLine(L"0123456789");
    EXPECT_EQ(filler + L"01234", std::wstring(LogText()));

    MemoryView view;
    AttachLogView(&view);
    AppendLine(L"more");
    BeginStep(L"and more");
    EXPECT_EQ(filler + L"01234", std::wstring(LogText()));
    ASSERT_EQ(2u, view.shown.size()); // still refreshed after each append
    EXPECT_EQ(filler + L"01234", view.shown[1]);
}

TEST_F(ProgressLogTest, LineBreakIsASeparatePieceAndCanBeHalved)
{
    std::wstring filler(kLogChars - 1 - 4, L'x');
    BeginStep(filler.c_str());
    AppendLine(L"abc"); // text fits, only CR of the line break does
    EXPECT_EQ(filler + L"abc\r", std::wstring(LogText()));
}

TEST_F(ProgressLogTest, SinkReceivesTheWholeTextAfterEveryAppend)
{
    BeginStep(L"before");   // no sink yet: only the text changes
    MemoryView view;
    AttachLogView(&view);
    AppendLine(StepOk);
    BeginStep(L"next...");
    std::vector<std::wstring> expected = {L"before  ок!\r\n", L"before  ок!\r\nnext..."};
    EXPECT_EQ(expected, view.shown);
}

TEST_F(ProgressLogTest, EverySinkReceivesEveryAppend)
{
    MemoryView first, second, third;
    ASSERT_TRUE(AttachLogView(&first));
    ASSERT_TRUE(AttachLogView(&second));
    EXPECT_FALSE(AttachLogView(&third)) << kMaxLogViews << " places";
    BeginStep(L"one");
    AppendLine(StepOk);
    std::vector<std::wstring> expected = {L"one", L"one  ок!\r\n"};
    EXPECT_EQ(expected, first.shown);
    EXPECT_EQ(expected, second.shown);
    EXPECT_TRUE(third.shown.empty());

    DetachLogViews();
    AppendLine(L"unseen");
    EXPECT_EQ(2u, first.shown.size());
    ASSERT_TRUE(AttachLogView(&third));
    AppendLine(L"seen");
    EXPECT_EQ(1u, third.shown.size());
}
