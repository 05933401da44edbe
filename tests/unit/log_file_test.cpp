#include <gtest/gtest.h>
#include "app/log_file.h"
#include "common/progress_log.h"
#include "test_support.h"
#include "transcripts.h"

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

// The file gets every line, however far the log outgrows what the window
// keeps; lines longer than a chunk of conversion keep their surrogate pairs
// whole, wherever the chunks end.
TEST_F(LogFileTest, ALogLongerThanTheWindowKeepsIsWrittenWhole)
{
    const std::wstring path = dir_ / L"long.log";
    FileLogView file;
    ASSERT_TRUE(file.Open(path.c_str()));
    ASSERT_TRUE(AttachLogView(&file));
    std::wstring expected;
    for (int i = 0; i < 200; i++) {
        const std::wstring line = L"** Не удалось вернуть на место Resources\\es.lproj\\файл " + std::to_wstring(i) + L".";
        AppendLine(line.c_str());
        expected += line + L"\r\n";
    }
    for (size_t length : {511, 512, 513, 2000}) {
        std::wstring line(length - 1, L'я');
        line += L"\U0001D11E";
        BeginStep(line.c_str());
        expected += line;
    }
    ASSERT_GT(expected.size(), 3 * kLogChars);
    EXPECT_EQ(kLogChars - 1, wcslen(LogText())) << "the window's text keeps its cap";
    EXPECT_TRUE(kBom + Utf8(expected) == ReadBytesOrEmpty(path));
}

// The header before the transcript, every label with a value of this run,
// and the exit code after it.
TEST_F(LogFileTest, HeaderAndExitCodeFrameTheTranscript)
{
    const std::wstring path = dir_ / L"framed.log";
    const std::wstring target = dir_ / L"Sibelius 6";
    for (const bool found : {true, false}) {
        SCOPED_TRACE(found ? "Sibelius found" : "Sibelius not found");
        ResetProgramState();
        FileLogView file;
        ASSERT_TRUE(file.Open(path.c_str()));
        file.WriteHeader(found ? target.c_str() : L"");
        ASSERT_TRUE(AttachLogView(&file));
        BeginStep(L"Ищу Sibelius 6...");
        AppendLine(StepOk);
        DetachLogViews();
        file.End(6);
        std::wstring transcript;
        EXPECT_EQ("", CheckLogFile(ReadBytesOrEmpty(path), {GetCommandLineW(), found ? target : L"", 6u}, &transcript));
        EXPECT_EQ(Utf8(L"Ищу Sibelius 6...  ок!\r\n"), Utf8(transcript));
    }
}

TEST_F(LogFileTest, OpenFailsWhereNoFileCanBeCreated)
{
    FileLogView file;
    EXPECT_FALSE(file.Open((dir_ / L"no such folder\\x.log").c_str()));
    FileLogView folder;
    EXPECT_FALSE(folder.Open(dir_.Path().c_str()));
}
