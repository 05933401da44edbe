/*
 * Exercises the two steps that find Sibelius and check it: LocateTarget reads the folder from the
 * registry into TargetDir, and CheckTargetVersion then looks for Sibelius.exe in that folder. Both
 * report through the shared progress log, so the cases compare the return value and the exact log
 * text. Because TargetDir and the log outlive a call, state is reset before each run, and a check
 * needs TargetDir set first, by LocateTarget or directly.
 */
#include <gtest/gtest.h>
#include "common/product.h"
#include "common/progress_log.h"
#include "checks/target.h"
#include "common/handles.h"
#include "common/state.h"
#include "test_support.h"

namespace {

class TargetTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override
    {
        // The registry entry outlives the test, so it is deleted here, or a later test could find
        // a folder it never set.
        DeleteTargetRegistry();
        ResetProgramState();
    }
};

// A missing key, a missing value and a value that is too long share this transcript; the log does
// not tell them apart.
const std::wstring kNotFound = L"Ищу Sibelius 6...  ошибка!\r\n** Не удалось найти Sibelius 6.\r\n";
const std::wstring kFound = L"Ищу Sibelius 6...  ок!\r\n";

} // namespace

TEST_F(TargetTest, LocateTargetReportsAMissingKeyOrValue)
{
    for (RegValue state : {RegValue::Absent, RegValue::NoDefault}) {
        ResetProgramState();
        SetTargetRegistry(state);
        EXPECT_FALSE(LocateTarget());
        EXPECT_EQ(Utf8(kNotFound), Utf8(LogText()));
    }
}

TEST_F(TargetTest, LocateTargetStoresTheFolderWithoutOneTrailingBackslash)
{
    // Just one backslash goes: a value ending in two keeps one. An empty value still counts as
    // found.
    struct Case { std::wstring value, stored; } cases[] = {
        {L"C:\\Program Files\\Sibelius Software\\Sibelius 6", L"C:\\Program Files\\Sibelius Software\\Sibelius 6"},
        {L"C:\\Sibelius 6\\", L"C:\\Sibelius 6"},
        {L"C:\\Sibelius 6\\\\", L"C:\\Sibelius 6\\"},
        {L"", L""},
    };
    for (const Case &c : cases) {
        ResetProgramState();
        SetTargetRegistry(c.value);
        EXPECT_TRUE(LocateTarget()) << Utf8(c.value);
        EXPECT_EQ(c.stored, std::wstring(TargetDir));
        EXPECT_EQ(Utf8(kFound), Utf8(LogText()));
    }
}

TEST_F(TargetTest, LocateTargetRejectsAValueThatDoesNotFit)
{
    // The first and last cases both store 520 bytes (260 units of 2 bytes), yet only the last is
    // accepted, because its final unit is the terminator.
    struct Case { const char *name; std::wstring value; bool terminated; bool found; } cases[] = {
        {"260 characters without a terminator fill the whole buffer", std::wstring(MAX_PATH, L'a'), false, false},
        {"260 characters with their terminator are too long", std::wstring(MAX_PATH, L'b'), true, false},
        {"259 characters are the longest that fit", std::wstring(MAX_PATH - 1, L'c'), true, true},
    };
    for (const Case &c : cases) {
        ResetProgramState();
        // `terminated` adds 0 or 1 to the length, so the terminator is stored only when asked for.
        ASSERT_TRUE(SetTargetRegistryBytes(c.value.c_str(), DWORD((c.value.size() + c.terminated) * sizeof(WCHAR))));
        EXPECT_EQ(c.found, LocateTarget()) << c.name;
        EXPECT_EQ(Utf8(c.found ? kFound : kNotFound), Utf8(LogText())) << c.name;
        // A refused value must leave TargetDir empty, not holding a cut-off path.
        EXPECT_EQ(c.found ? c.value : std::wstring(), std::wstring(TargetDir)) << c.name;
    }
}

TEST_F(TargetTest, LocateTargetReadsThe32BitView)
{
    // A value only in the 64-bit view is not the 32-bit program's entry.
    DeleteTargetRegistry();
    RegKey key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTargetRegistryKey, 0, nullptr, 0,
                                             KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, key.Out(), nullptr));
    // 10 bytes are four characters and the terminator, 2 bytes each.
    RegSetValueExW(key.Get(), nullptr, 0, REG_SZ, (const BYTE *)L"C:\\x", 10);
    EXPECT_FALSE(LocateTarget());
    // Deleting needs the same view flag as creating. The expectation above does not end the test
    // on failure, so this still runs.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kTargetRegistryKey, KEY_WOW64_64KEY, 0);
}

TEST_F(TargetTest, CheckTargetVersionTranscripts)
{
    const std::wstring header = L"Проверяю версию Sibelius 6...";
    const std::wstring damaged = header + L"  ошибка!\r\n** Установка Sibelius 6 повреждена.\r\n";
    const std::wstring unknown = header + L"  ошибка!\r\n** Не удалось определить версию Sibelius 6.\r\n";
    const std::wstring wrong = header + L"  ошибка!\r\n** Неподходящая версия Sibelius 6.\r\n";
    // An entry that exists but yields no version is "unknown"; only an absent one is "damaged".
    // The two wrong versions differ from the accepted one in a single part each, the fourth and
    // the third.
    struct Case { const wchar_t *fixture; bool folder; bool ok; std::wstring log; } cases[] = {
        {L"version_6_2_0_88.exe", false, true, header + L"  ок!\r\n"},
        {L"version_6_2_0_87.exe", false, false, wrong},
        {L"version_6_2_1_88.exe", false, false, wrong},
        {L"version_none.exe", false, false, unknown},
        {nullptr, true, false, unknown},    // a folder named Sibelius.exe
        {nullptr, false, false, damaged},   // no Sibelius.exe at all
    };
    for (const Case &c : cases) {
        TempDir target;
        if (c.fixture) {
            ASSERT_TRUE(CopyWithFolders(TestBinDir() + L"\\" + c.fixture, target / L"Sibelius.exe"));
        }
        if (c.folder) {
            ASSERT_TRUE(MakeFolders(target / L"Sibelius.exe"));
        }
        ResetProgramState();
        // The folder is set directly, so these cases do not depend on the registry.
        ASSERT_TRUE(SetTargetDir(target.Path().c_str()));
        EXPECT_EQ(c.ok, CheckTargetVersion()) << (c.fixture ? Utf8(c.fixture) : "");
        EXPECT_EQ(Utf8(c.log), Utf8(LogText())) << (c.fixture ? Utf8(c.fixture) : "");
    }
}

TEST_F(TargetTest, AnEmptyFolderValueLooksForSibeliusAtTheDriveRoot)
{
    SetTargetRegistry(L"");
    ASSERT_TRUE(LocateTarget());
    // Only the log is cleared: the check must run on the folder LocateTarget stored, while its
    // lines stay out of the comparison below.
    ResetLogForTesting();
    // "\Sibelius.exe" on the current drive: absent in the test prefix.
    EXPECT_FALSE(CheckTargetVersion());
    EXPECT_EQ(Utf8(L"Проверяю версию Sibelius 6...  ошибка!\r\n** Установка Sibelius 6 повреждена.\r\n"),
              Utf8(LogText()));
}
