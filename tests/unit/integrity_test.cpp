#include <gtest/gtest.h>
#include "common/progress_log.h"
#include "checks/integrity.h"
#include "common/state.h"
#include "managed_target.h"
#include "test_support.h"

// The whole start-up, and with it most of this check, is covered by the
// start-up scenarios; these cases need a package folder of their own.

namespace {

class IntegrityTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { ResetProgramState(); }
};

const std::wstring kHeader = L"Проверяю необходимые файлы...";

} // namespace

TEST_F(IntegrityTest, VerifiesFilesThatOtherProgramsHaveOpenForWriting)
{
    ManagedTarget target;
    ASSERT_TRUE(target.Ok());
    TempDir package;
    ASSERT_TRUE(target.WriteChecksums(package.Path()));
    const std::wstring name = ManagedFiles[2];
    HANDLE held[2];
    const std::wstring paths[2] = {target.File(name), ManagedTarget::Sidecar(package.Path(), name)};
    for (int i = 0; i < 2; i++) {
        held[i] = CreateFileW(paths[i].c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, held[i]);
    }
    ASSERT_TRUE(SetTargetDir(target.Dir().c_str()));
    ASSERT_TRUE(SetSetupDir(package.Path().c_str()));
    EXPECT_TRUE(CheckIntegrity());
    EXPECT_EQ(Utf8(kHeader + L"  ок!\r\n"), Utf8(LogText()));
    for (HANDLE h : held)
        CloseHandle(h);
}

TEST_F(IntegrityTest, PathsThatDoNotFitFailTheCheck)
{
    // A checksum path too long to compose is not taken for a missing
    // checksum: the file would pass unverified.
    {
        ManagedTarget target;
        ASSERT_TRUE(target.Ok());
        ASSERT_TRUE(SetTargetDir(target.Dir().c_str()));
        const std::wstring longPackage = L"C:\\" + std::wstring(MAX_PATH - 20, L'p');
        ASSERT_TRUE(SetSetupDir(longPackage.c_str()));
        EXPECT_FALSE(CheckIntegrity());
        EXPECT_EQ(Utf8(kHeader + L"  ошибка!\r\n** Не удалось получить контрольную сумму.\r\n"), Utf8(LogText()));
    }
    // A target folder that leaves room for Sibelius.exe and SARILib.dll but
    // not for the files under Resources: reported as a damaged installation.
    {
        ResetProgramState();
        TempDir base;
        std::wstring deep = base.Path();
        while (deep.size() + 41 < 240)
            deep += L"\\" + std::wstring(40, L'd');
        deep += L"\\" + std::wstring(240 - deep.size() - 1, L'e');
        ASSERT_EQ(240u, deep.size());
        ASSERT_TRUE(MakeFolders(deep));
        ASSERT_TRUE(CopyWithFolders(TestBinDir() + L"\\version_6_2_0_88.exe", deep + L"\\Sibelius.exe"));
        ASSERT_TRUE(WriteBytes(deep + L"\\SARILib.dll", "x"));
        TempDir package;
        ASSERT_TRUE(SetTargetDir(deep.c_str()));
        ASSERT_TRUE(SetSetupDir(package.Path().c_str()));
        EXPECT_FALSE(CheckIntegrity());
        EXPECT_EQ(Utf8(kHeader + L"  ошибка!\r\n** Установка Sibelius 6 повреждена.\r\n"), Utf8(LogText()));
    }
}
