#include <gtest/gtest.h>
#include "common/progress_log.h"
#include "checks/integrity.h"
#include "common/state.h"
#include "file_tree.h"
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
const std::wstring kOk = kHeader + L"  ок!\r\n";
const std::wstring kFailed = kHeader + L"  ошибка!\r\n";
const std::wstring kLone = kFailed + L"** Рядом с setup.exe нет файлов перевода.\r\n"
                                     L"** Распакуйте архив целиком и запустите setup.exe из распакованной папки.\r\n";
const std::wstring kIncomplete = kFailed + L"** Распакуйте архив целиком и запустите setup.exe из распакованной папки.\r\n";
const std::wstring kUsed = kFailed + L"** Этот комплект перевода уже использован. Распакуйте архив заново.\r\n";
const std::wstring kPackageTooLong =
    kFailed + L"** Путь к папке установщика слишком длинный. Перенесите папку ближе к корню диска.\r\n";
const std::wstring kTargetTooLong = kFailed + L"** Путь к папке Sibelius 6 слишком длинный.\r\n";
const std::wstring kDamaged = kFailed + L"** Установка Sibelius 6 повреждена.\r\n";
const std::wstring kAltered = kDamaged + L"** Возможно, Вы уже использовали другой русификатор...\r\n";

// A folder path of exactly `length` characters below `base`, in parts short
// enough for any file system.
std::wstring FolderOfLength(const std::wstring &base, size_t length)
{
    std::wstring path = base;
    while (path.size() + 1 + 100 < length)
        path += L"\\" + std::wstring(99, L'd');
    return path + L"\\" + std::wstring(length - path.size() - 1, L'e');
}

} // namespace

TEST_F(IntegrityTest, VerifiesFilesThatOtherProgramsHaveOpenForWriting)
{
    ManagedTarget target;
    ASSERT_TRUE(target.Ok());
    TempDir package;
    ASSERT_TRUE(WritePackageParts(package.Path()));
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
    EXPECT_EQ(Utf8(kOk), Utf8(LogText()));
    for (HANDLE h : held)
        CloseHandle(h);
}

// Every path Install composes must fit before anything else is tested: the
// longest delta path (package folder + 52 characters) and the longest
// managed file in the target (Sibelius folder + 37) against 260. Folders that
// do not exist serve as well: only their lengths count here.
TEST_F(IntegrityTest, PathsThatDoNotFitFailTheCheck)
{
    TempDir base, package;
    ASSERT_TRUE(WritePackageParts(package.Path()));
    ManagedTarget target;
    ASSERT_TRUE(target.Ok());
    // A Sibelius folder with room for Sibelius.exe and SARILib.dll but not for
    // the files under Resources.
    const std::wstring deep = FolderOfLength(base.Path(), 240);
    ASSERT_EQ(240u, deep.size());
    ASSERT_TRUE(CopyOneFile(TestBinDir() + L"\\version_6_2_0_88.exe", deep + L"\\Sibelius.exe"));
    ASSERT_TRUE(WriteBytes(deep + L"\\SARILib.dll", "x"));
    struct Case {
        const char *name;
        std::wstring package, target, log;
    } cases[] = {
        // Without the check, a checksum path too long to compose was reported
        // as a checksum that could not be had.
        {"package 240 characters", L"C:\\" + std::wstring(237, L'p'), target.Dir(), kPackageTooLong},
        {"package 208 characters", FolderOfLength(base.Path(), 208), target.Dir(), kPackageTooLong},
        // The next test finds nothing of the package there.
        {"package 207 characters", FolderOfLength(base.Path(), 207), target.Dir(), kLone},
        // Without the check, this was reported as a damaged installation.
        {"Sibelius folder 240 characters", package.Path(), deep, kTargetTooLong},
        {"Sibelius folder 223 characters", package.Path(), FolderOfLength(base.Path(), 223), kTargetTooLong},
        {"Sibelius folder 222 characters", package.Path(), FolderOfLength(base.Path(), 222), kDamaged},
        {"both too long: the package is named", FolderOfLength(base.Path(), 208), deep, kPackageTooLong},
    };
    for (const Case &c : cases) {
        ResetProgramState();
        ASSERT_TRUE(SetSetupDir(c.package.c_str())) << c.name;
        ASSERT_TRUE(SetTargetDir(c.target.c_str())) << c.name;
        EXPECT_FALSE(CheckIntegrity()) << c.name;
        EXPECT_EQ(Utf8(c.log), Utf8(LogText())) << c.name;
    }
}

// Install needs the decoder, `files` and `patches`, and every slot in
// `patches` free for the file it moves there. The package's parts are looked
// at before the target's files are summed.
TEST_F(IntegrityTest, PackageMustBeWholeAndUnused)
{
    ManagedTarget target;
    ASSERT_TRUE(target.Ok());
    FileTree whole = {{L"setup.exe", "setup"}, {L"xdelta3.exe", "decoder"}, {L"files\\", ""}};
    for (size_t i = 0; ManagedFiles[i]; i++)
        whole[std::wstring(L"patches\\") + ManagedFiles[i] + L".crc32"] = Le32(target.Crc(ManagedFiles[i]));
    whole = WithFolders(whole);
    const std::wstring first = std::wstring(L"patches\\") + ManagedFiles[0];
    const std::wstring last = std::wstring(L"patches\\") + ManagedFiles[kManagedFileCount - 1];
    const std::wstring altered = ManagedFiles[3];

    struct Case {
        const char *name;
        FileTree package;
        std::wstring log;
        const WCHAR *alteredTarget = nullptr;
    } cases[] = {
        {"whole, files empty", whole, kOk},
        {"whole, files holding a tree",
         Overlay(whole, {{L"files\\ReadMe-ru.txt", "x"}, {L"files\\Resources\\es.lproj\\Strings\\Menus.txt", "y"}}),
         kOk},
        {"files in patches that are no slot",
         Overlay(whole, {{L"patches\\notes.txt", "x"}, {first + L".old", "x"}, {L"patches\\Resources\\x.dll", "x"}}),
         kOk},
        {"setup.exe alone", {{L"setup.exe", "setup"}}, kLone},
        {"an empty folder", {}, kLone},
        {"setup.exe alone over an altered target", {{L"setup.exe", "setup"}}, kLone, altered.c_str()},
        {"no decoder", Without(whole, L"xdelta3.exe"), kIncomplete},
        {"no files folder", Without(whole, L"files\\"), kIncomplete},
        {"no patches folder", Without(whole, L"patches\\"), kIncomplete},
        {"the decoder alone", {{L"setup.exe", "setup"}, {L"xdelta3.exe", "decoder"}}, kIncomplete},
        {"a folder named like the decoder", Overlay(Without(whole, L"xdelta3.exe"), {{L"xdelta3.exe\\", ""}}),
         kIncomplete},
        {"a file named like the files folder", Overlay(Without(whole, L"files\\"), {{L"files", "x"}}), kIncomplete},
        {"a file in the first slot", Overlay(whole, {{first, "moved there"}}), kUsed},
        {"a file in the last slot", Overlay(whole, {{last, "moved there"}}), kUsed},
        {"a folder in a slot", Overlay(whole, {{last + L"\\", ""}}), kUsed},
        {"a file in a slot over an altered target", Overlay(whole, {{first, "moved there"}}), kUsed, altered.c_str()},
        {"whole over an altered target", whole, kAltered, altered.c_str()},
    };
    for (const Case &c : cases) {
        ResetProgramState();
        TempDir package;
        ASSERT_TRUE(WriteTree(package.Path(), c.package)) << c.name;
        if (c.alteredTarget) {
            ASSERT_TRUE(WriteBytes(target.File(c.alteredTarget), "altered")) << c.name;
        }
        const FileTree packageBefore = ReadTree(package.Path()), targetBefore = ReadTree(target.Dir());
        ASSERT_TRUE(SetSetupDir(package.Path().c_str()));
        ASSERT_TRUE(SetTargetDir(target.Dir().c_str()));

        EXPECT_EQ(c.log == kOk, CheckIntegrity()) << c.name;
        EXPECT_EQ(Utf8(c.log), Utf8(LogText())) << c.name;
        EXPECT_EQ(packageBefore, ReadTree(package.Path())) << c.name;
        EXPECT_EQ(targetBefore, ReadTree(target.Dir())) << c.name;
        if (c.alteredTarget) {
            ASSERT_TRUE(WriteBytes(target.File(c.alteredTarget), target.Content(c.alteredTarget))) << c.name;
        }
    }
}
