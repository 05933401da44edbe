#include <gtest/gtest.h>
#include "common/paths.h"
#include "test_support.h"

TEST(ComposePath, FillsEachPlaceholderInOrder)
{
    WCHAR buf[kPathChars];
    ASSERT_TRUE(ComposePath(buf, L"%s\\patches\\%s.crc32", L"C:\\pkg", L"Resources\\es.lproj\\Resources.dll"));
    EXPECT_EQ(std::wstring(L"C:\\pkg\\patches\\Resources\\es.lproj\\Resources.dll.crc32"), buf);
    ASSERT_TRUE(ComposePath(buf, L"100%% %s", L"x"));
    EXPECT_EQ(std::wstring(L"100% x"), buf);
}

TEST(ComposePath, RejectsWhatDoesNotFitWithoutTruncating)
{
    WCHAR small[8];
    small[7] = L'#';
    EXPECT_TRUE(ComposePath(small, L"%s\\%s", L"abc", L"def"));   // 7 characters and the terminator
    EXPECT_EQ(L'\0', small[7]);
    EXPECT_FALSE(ComposePath(small, L"%s\\%s", L"abc", L"defg")); // 8: no room for the terminator
    EXPECT_EQ(L'\0', small[0]);

    std::wstring longest(kPathChars - 4, L'a'); // "C:\" and 256 characters: 259
    WCHAR buf[kPathChars];
    EXPECT_TRUE(ComposePath(buf, L"%s\\%s", L"C:", longest.c_str()));
    EXPECT_FALSE(ComposePath(buf, L"%s\\%s", L"C:", (longest + L"a").c_str()));
    EXPECT_EQ(L'\0', buf[0]);
}

TEST(ComposePath, RejectsArgumentsThatDoNotMatchTheFormat)
{
    WCHAR buf[kPathChars];
    EXPECT_FALSE(ComposePath(buf, L"%s\\%s", L"only one"));
    EXPECT_FALSE(ComposePath(buf, L"%s", L"one", L"two"));
    EXPECT_FALSE(ComposePath(buf, L"%d", L"x"));
}

TEST(PathExists, FindsFilesAndFoldersAndDropsOneTrailingBackslash)
{
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / L"file.txt", "x"));
    ASSERT_TRUE(MakeFolders(dir / L"folder"));

    struct Case { std::wstring path; bool exists; std::wstring after; } cases[] = {
        {dir / L"file.txt", true, dir / L"file.txt"},
        {dir / L"folder", true, dir / L"folder"},
        {dir / L"folder\\", true, dir / L"folder"},
        {dir / L"folder\\\\", false, dir / L"folder\\"},
        {dir / L"missing", false, dir / L"missing"},
        {dir / L"missing\\", false, dir / L"missing"},
    };
    for (const Case &c : cases) {
        WCHAR buf[kPathChars];
        wcscpy(buf, c.path.c_str());
        EXPECT_EQ(c.exists, PathExists(buf)) << Utf8(c.path);
        EXPECT_EQ(c.after, std::wstring(buf)) << Utf8(c.path);
    }
}

TEST(ExistsAt, TellsFilesFromFoldersAndLeavesTheBufferAlone)
{
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / L"file.txt", "x"));
    ASSERT_TRUE(MakeFolders(dir / L"folder"));

    struct Case { std::wstring path; bool exists, file, folder; } cases[] = {
        {dir / L"file.txt", true, true, false},
        {dir / L"folder", true, false, true},
        {dir / L"folder\\", true, false, true},
        {dir / L"missing", false, false, false},
        {dir / L"missing\\file.txt", false, false, false},
    };
    for (const Case &c : cases) {
        WCHAR buf[kPathChars];
        wcscpy(buf, c.path.c_str());
        EXPECT_EQ(c.exists, ExistsAt(buf)) << Utf8(c.path);
        EXPECT_EQ(c.file, IsFileAt(buf)) << Utf8(c.path);
        EXPECT_EQ(c.folder, IsFolderAt(buf)) << Utf8(c.path);
        EXPECT_EQ(c.path, std::wstring(buf)) << Utf8(c.path);
    }
}

TEST(PathBelow, GivesTheRestOnlyBelowAWholeFolderName)
{
    struct Case { const WCHAR *path, *folder, *rest; } cases[] = {
        {L"Resources\\es.lproj\\Resources.dll", L"Resources\\es.lproj", L"Resources.dll"},
        {L"RESOURCES\\ES.LPROJ\\a\\b", L"Resources\\es.lproj", L"a\\b"},
        {L"Resources\\es.lprojX\\Resources.dll", L"Resources\\es.lproj", nullptr},
        {L"Resources\\es.lproj", L"Resources\\es.lproj", nullptr},
        {L"Sibelius.exe", L"Resources\\es.lproj", nullptr},
    };
    for (const Case &c : cases) {
        const WCHAR *rest = PathBelow(c.path, c.folder);
        EXPECT_EQ(c.rest ? std::wstring(c.rest) : L"(none)", rest ? std::wstring(rest) : L"(none)") << Utf8(c.path);
    }
}
