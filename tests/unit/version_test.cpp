// The translation's version (checks/version.h): how mkpackage's argument and
// a record are read, how two versions compare, and the record the package
// and the backup hold, as the one reader of both takes it.
#include <gtest/gtest.h>
#include <string>
#include "checks/package.h"
#include "checks/version.h"
#include "install/backup.h"
#include "installations.h"
#include "target_folder.h"
#include "temp_dir.h"
#include "test_support.h"

namespace {

TranslationVersion Version(uint16_t major, uint16_t minor, uint16_t patch)
{
    return {true, {major, minor, patch}};
}

std::string Text(const TranslationVersion &version)
{
    WCHAR text[kVersionChars];
    FormatVersion(version, text);
    return Utf8(text);
}

// A version read from `text` both as mkpackage reads its argument and as the
// record's bytes are read; "-" when it is refused by both.
std::string Parsed(const std::string &text)
{
    TranslationVersion narrow, wide;
    const std::wstring w = FromUtf8(text);
    bool fromBytes = ParseVersion(text.data(), text.size(), &narrow);
    bool fromWide = ParseVersion(w.data(), w.size(), &wide);
    if (fromBytes != fromWide || (fromBytes && CompareVersions(narrow, wide) != 0))
        return "bytes and wide text differ";
    return fromBytes ? Text(narrow) : "-";
}

} // namespace

TEST(VersionTest, ThreeNumbersOfSixteenBitsWrittenOneWayOnly)
{
    const struct {
        const char *text;
        const char *read;
    } cases[] = {
        {"1.0.0", "1.0.0"},
        {"0.0.0", "0.0.0"},
        {"1.4.2", "1.4.2"},
        {"10.200.3000", "10.200.3000"},
        {"65535.65535.65535", "65535.65535.65535"},
        {"", "-"},
        {"1", "-"},
        {"1.2", "-"},
        {"1.2.3.4", "-"},
        {"1.2.", "-"},
        {".1.2", "-"},
        {"1..2", "-"},
        {"01.2.3", "-"},
        {"1.2.03", "-"},
        {"1.00.3", "-"},
        {"65536.0.0", "-"},
        {"0.0.99999", "-"},
        {"0.0.100000", "-"},
        {"4294967297.0.0", "-"},
        {" 1.2.3", "-"},
        {"1.2.3 ", "-"},
        {"1.2.3\r\n", "-"},
        {"+1.2.3", "-"},
        {"-1.2.3", "-"},
        {"1.-2.3", "-"},
        {"1,2,3", "-"},
        {"1.2.x", "-"},
        {"v1.2.3", "-"},
        {"1.2.３", "-"},  // a full-width digit
        {"١.٢.٣", "-"},    // Arabic-Indic digits
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.read, Parsed(c.text)) << c.text;
    // A refused text leaves the version as it was.
    TranslationVersion kept = Version(7, 8, 9);
    EXPECT_FALSE(ParseVersion("1.2", 3, &kept));
    EXPECT_EQ("7.8.9", Text(kept));
    EXPECT_EQ("", Text(TranslationVersion()));
}

TEST(VersionTest, NoVersionIsOlderThanAnyAndNumbersCompareInOrder)
{
    const TranslationVersion none;
    const struct {
        TranslationVersion older, newer;
    } ordered[] = {
        {none, Version(0, 0, 0)},
        {none, Version(65535, 65535, 65535)},
        {Version(1, 2, 3), Version(1, 2, 4)},
        {Version(1, 2, 9), Version(1, 3, 0)},
        {Version(1, 65535, 65535), Version(2, 0, 0)},
        {Version(0, 0, 1), Version(0, 1, 0)},
        {Version(9, 0, 0), Version(10, 0, 0)},
    };
    for (const auto &o : ordered) {
        const std::string pair = "[" + Text(o.older) + "] < [" + Text(o.newer) + "]";
        EXPECT_LT(CompareVersions(o.older, o.newer), 0) << pair;
        EXPECT_GT(CompareVersions(o.newer, o.older), 0) << pair;
        EXPECT_EQ(0, CompareVersions(o.older, o.older)) << pair;
        EXPECT_EQ(0, CompareVersions(o.newer, o.newer)) << pair;
    }
}

TEST(VersionTest, TheRecordIsTheTextAndItsCrcAndReadsBackOnlyWhole)
{
    TempDir folder;
    const std::wstring path = folder / L"record";
    for (const TranslationVersion &v : {Version(1, 0, 0), Version(0, 0, 0), Version(65535, 65535, 65535)}) {
        char record[kVersionRecordBytes];
        const std::string bytes(record, ComposeVersionRecord(v, record));
        EXPECT_EQ(VersionRecordText(Text(v)), bytes);
        ASSERT_TRUE(WriteBytes(path, bytes));
        TranslationVersion read;
        EXPECT_TRUE(ReadVersionRecord(path.c_str(), &read)) << Text(v);
        EXPECT_EQ(Text(v), Text(read));
    }
    // None there: no version, and no failure.
    TranslationVersion read = Version(1, 2, 3);
    EXPECT_TRUE(ReadVersionRecord((folder / L"nothing").c_str(), &read));
    EXPECT_FALSE(read.known);
    // Damaged: a failure that says the data are bad, and no version.
    const std::string whole = VersionRecordText("1.4.2");
    for (const std::string &damaged : {std::string(), whole.substr(0, whole.size() - 1), whole + whole,
                                       std::string("1.4.2\r\n"), std::string("1.4.2"),
                                       "1.4.2\r\n" + whole.substr(7, 8)}) {
        ASSERT_TRUE(WriteBytes(path, damaged));
        read = Version(1, 2, 3);
        EXPECT_FALSE(ReadVersionRecord(path.c_str(), &read)) << damaged;
        EXPECT_EQ(DWORD(ERROR_INVALID_DATA), GetLastError()) << damaged;
        EXPECT_FALSE(read.known) << damaged;
    }
}

class InstalledVersionTest : public TargetFolderTest {};

// The backup's record, which the installation writes as one of its changes;
// a backup without one (an earlier installer's, or from a package without a
// version) is of no version, older than any.
TEST_F(InstalledVersionTest, ReadFromTheBackupWithNoneOlderThanAny)
{
    const std::wstring backup = BackupFolder(target_.Path()), record = backup + L"\\" + kInstalledVersionName;
    ASSERT_TRUE(MakeFolders(backup));
    TranslationVersion installed = Version(1, 2, 3);
    EXPECT_TRUE(ReadInstalledVersion(&installed));
    EXPECT_FALSE(installed.known);
    EXPECT_LT(CompareVersions(installed, Version(0, 0, 0)), 0);

    ASSERT_TRUE(WriteVersionRecord(Version(2, 10, 1), record.c_str()));
    EXPECT_EQ(VersionRecordText("2.10.1"), ReadBytesOrEmpty(record));
    EXPECT_TRUE(ReadInstalledVersion(&installed));
    EXPECT_EQ("2.10.1", Text(installed));

    ASSERT_TRUE(WriteBytes(record, "2.10.1\r\n"));
    EXPECT_FALSE(ReadInstalledVersion(&installed));
}
