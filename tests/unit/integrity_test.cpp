#include <gtest/gtest.h>
#include "common/progress_log.h"
#include "checks/integrity.h"
#include "common/state.h"
#include "file_tree.h"
#include "installations.h"
#include "managed_target.h"
#include "test_support.h"
#include "transcripts.h"

// The whole start-up, and with it most of this check, is covered by the
// start-up scenarios; these cases need a package folder of their own.

namespace {

class IntegrityTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { ResetProgramState(); }
};

// The check's lines, as the start-up's log holds them.
const std::wstring kOk = kFilesCheckOk;
const std::wstring kFailed = kFilesCheckFailed;
const std::wstring kLone = kFailed + kLonePackage;
const std::wstring kIncomplete = kFailed + kUnpackWhole;
const std::wstring kUsed = kFailed + kUsedPackage;
const std::wstring kBadVersion = kFailed + kVersionDamagedCause;
const std::wstring kPackageTooLongLog = kFailed + kPackageTooLong;
const std::wstring kTargetTooLongLog = kFailed + kTargetTooLong;
const std::wstring kDamagedLog = kFailed + kDamaged;
const std::wstring kAlteredLog = kFailed + kAltered;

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
    ASSERT_TRUE(CopyWithFolders(TestBinDir() + L"\\version_6_2_0_88.exe", deep + L"\\Sibelius.exe"));
    ASSERT_TRUE(WriteBytes(deep + L"\\SARILib.dll", "x"));
    struct Case {
        const char *name;
        std::wstring package, target, log;
    } cases[] = {
        // Without the check, a checksum path too long to compose was reported
        // as a checksum that could not be had.
        {"package 240 characters", L"C:\\" + std::wstring(237, L'p'), target.Dir(), kPackageTooLongLog},
        {"package 208 characters", FolderOfLength(base.Path(), 208), target.Dir(), kPackageTooLongLog},
        // The next test finds nothing of the package there.
        {"package 207 characters", FolderOfLength(base.Path(), 207), target.Dir(), kLone},
        // Without the check, this was reported as a damaged installation.
        {"Sibelius folder 240 characters", package.Path(), deep, kTargetTooLongLog},
        {"Sibelius folder 223 characters", package.Path(), FolderOfLength(base.Path(), 223), kTargetTooLongLog},
        {"Sibelius folder 222 characters", package.Path(), FolderOfLength(base.Path(), 222), kDamagedLog},
        {"both too long: the package is named", FolderOfLength(base.Path(), 208), deep, kPackageTooLongLog},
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
    const FileTree whole =
        Overlay(ChecksumFiles(target.Files()), {{kSetupName, "setup"}, {kDecoderName, "decoder"}, {kFilesEntry, ""}});
    const std::wstring first = Slot(ManagedFiles[0]);
    const std::wstring last = Slot(ManagedFiles[kManagedFileCount - 1]);
    const std::wstring altered = ManagedFiles[3];

    struct Case {
        const char *name;
        FileTree package;
        std::wstring log;
        const WCHAR *alteredTarget = nullptr;
    } cases[] = {
        {"whole, files empty", whole, kOk},
        {"whole, files holding a tree",
         Overlay(whole, {{InFiles(L"ReadMe-ru.txt"), "x"}, {InFiles(L"Resources\\es.lproj\\Strings\\Menus.txt"), "y"}}),
         kOk},
        // A package of an earlier mkpackage has no version; one of this
        // mkpackage's must read whole.
        {"with its version", Overlay(whole, VersionFileOf("1.4.2")), kOk},
        {"with the highest version", Overlay(whole, VersionFileOf("65535.65535.65535")), kOk},
        {"a version record without its CRC", Overlay(whole, {{kVersionFileEntry, "1.4.2\r\n"}}), kBadVersion},
        {"a version record whose CRC is another's",
         Overlay(whole, {{kVersionFileEntry, "1.4.3\r\n" + VersionRecordText("1.4.2").substr(7)}}), kBadVersion},
        {"a version record cut short", Overlay(whole, {{kVersionFileEntry, VersionRecordText("1.4.2").substr(0, 16)}}),
         kBadVersion},
        {"a version record with more after it", Overlay(whole, {{kVersionFileEntry, VersionRecordText("1.4.2") + "x"}}),
         kBadVersion},
        {"a malformed version with a valid CRC", Overlay(whole, VersionFileOf("1.4")), kBadVersion},
        {"a version with a leading zero", Overlay(whole, VersionFileOf("1.04.2")), kBadVersion},
        {"a version part beyond 16 bits", Overlay(whole, VersionFileOf("1.65536.2")), kBadVersion},
        {"an empty version record", Overlay(whole, {{kVersionFileEntry, ""}}), kBadVersion},
        {"a folder named like the version record", Overlay(whole, {{kVersionFileEntry + L"\\", ""}}), kBadVersion},
        {"a damaged version record in a used package", Overlay(whole, {{first, "moved there"}, {kVersionFileEntry, ""}}),
         kUsed},
        {"files in patches that are no slot",
         Overlay(whole, {{kPatchesEntry + L"notes.txt", "x"}, {first + L".old", "x"}, {kPatchesEntry + L"Resources\\x.dll", "x"}}),
         kOk},
        {"setup.exe alone", {{kSetupName, "setup"}}, kLone},
        {"an empty folder", {}, kLone},
        {"setup.exe alone over an altered target", {{kSetupName, "setup"}}, kLone, altered.c_str()},
        {"no decoder", Without(whole, kDecoderName), kIncomplete},
        {"no files folder", Without(whole, kFilesEntry), kIncomplete},
        {"no patches folder", Without(whole, kPatchesEntry), kIncomplete},
        {"the decoder alone", {{kSetupName, "setup"}, {kDecoderName, "decoder"}}, kIncomplete},
        {"a folder named like the decoder", Overlay(Without(whole, kDecoderName), {{kDecoderName + L"\\", ""}}),
         kIncomplete},
        {"a file named like the files folder", Overlay(Without(whole, kFilesEntry), {{kFilesName, "x"}}), kIncomplete},
        {"a file in the first slot", Overlay(whole, {{first, "moved there"}}), kUsed},
        {"a file in the last slot", Overlay(whole, {{last, "moved there"}}), kUsed},
        {"a folder in a slot", Overlay(whole, {{last + L"\\", ""}}), kUsed},
        {"a file in a slot over an altered target", Overlay(whole, {{first, "moved there"}}), kUsed, altered.c_str()},
        {"whole over an altered target", whole, kAlteredLog, altered.c_str()},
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
