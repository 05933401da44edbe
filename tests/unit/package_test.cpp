#include <gtest/gtest.h>
#include "checks/package.h"
#include "common/paths.h"
#include "common/state.h"
#include "installations.h"
#include "test_support.h"

TEST(FolderOfProgramPath, CutsAtTheLastBackslashAfterTheFirstCharacter)
{
    struct Case { std::wstring path; bool ok; std::wstring folder; } cases[] = {
        {L"C:\\Downloads\\Rus\\setup.exe", true, L"C:\\Downloads\\Rus"},
        {L"D:\\setup.exe", true, L"D:"},
        {L".\\setup.exe", true, L"."},
        {L"..\\Rus\\setup.exe", true, L"..\\Rus"},
        {L"\\\\server\\share\\setup.exe", true, L"\\\\server\\share"},
        {L"C:\\Downloads/Rus/setup.exe", true, L"C:"},  // only the backslash separates
        {L"a\\b", true, L"a"},
        {L"setup", false, L""},
        {L"setup.exe", false, L""},
        {L"C:/Downloads/Rus/setup.exe", false, L""},
        {L"\\setup.exe", false, L""},  // would leave an empty folder: the drive root
        {L"", false, L""},
    };
    for (const Case &c : cases) {
        WCHAR folder[kPathChars];
        wcscpy(folder, L"previous");
        EXPECT_EQ(c.ok, FolderOfProgramPath(c.path.c_str(), folder, COUNTOF(folder))) << Utf8(c.path);
        EXPECT_EQ(c.folder, std::wstring(folder)) << Utf8(c.path);
    }
}

TEST(FolderOfProgramPath, RejectsAFolderThatDoesNotFit)
{
    const std::wstring fits(kPathChars - 1, L'a');
    WCHAR folder[kPathChars];
    EXPECT_TRUE(FolderOfProgramPath(PackagePath(kSetupFormat, fits).c_str(), folder, COUNTOF(folder)));
    EXPECT_EQ(fits, std::wstring(folder));
    EXPECT_FALSE(FolderOfProgramPath((fits + L"a\\setup.exe").c_str(), folder, COUNTOF(folder)));
    EXPECT_EQ(std::wstring(), std::wstring(folder));

    WCHAR small[3];
    EXPECT_TRUE(FolderOfProgramPath(L"D:\\x", small, COUNTOF(small)));
    EXPECT_EQ(std::wstring(L"D:"), std::wstring(small));
    EXPECT_FALSE(FolderOfProgramPath(L"DD:\\x", small, COUNTOF(small)));
}

TEST(SetupDirFromCommandLine, TakesTheProgramPathAsTypedOrElseTheProgramsOwnFolder)
{
    // The module of this process is the test program.
    const std::wstring own = TestBinDir();
    const std::wstring longFolder = L"C:\\" + std::wstring(kPathChars - 14, L'a');  // 249 characters
    struct Case { std::wstring commandLine, folder; } cases[] = {
        {L"C:\\Downloads\\Rus\\setup.exe", L"C:\\Downloads\\Rus"},
        {L"\"C:\\Downloads\\Rus\\setup.exe\"", L"C:\\Downloads\\Rus"},
        {L"\"C:\\Program Files\\Rus 2\\setup.exe\" /x \"y\\z\"", L"C:\\Program Files\\Rus 2"},
        {L"D:\\setup.exe", L"D:"},
        {L".\\setup.exe", L"."},
        {L"setup", own},
        {L"setup.exe C:\\other\\folder", own},  // later arguments are not looked at
        {L"C:/Downloads/Rus/setup.exe", own},
        {L"\"\"", own},
        // The program path must fit a path buffer whole: 259 characters do,
        // 260 do not, although the folder alone would.
        {PackagePath(kSetupFormat, longFolder), longFolder},
        {longFolder + L"a\\setup.exe", own},
        {L"C:\\" + std::wstring(300, L'a') + L"\\setup.exe", own},
    };
    for (const Case &c : cases) {
        WCHAR folder[kPathChars];
        EXPECT_TRUE(SetupDirFromCommandLine(c.commandLine.c_str(), folder, COUNTOF(folder)))
            << Utf8(c.commandLine);
        EXPECT_EQ(Utf8(c.folder), Utf8(folder)) << Utf8(c.commandLine);
    }
}

TEST(DetermineSetupDir, FillsSetupDirFromThisProcesssCommandLine)
{
    ZeroMemory(SetupDir, sizeof(SetupDir));
    EXPECT_TRUE(DetermineSetupDir());
    EXPECT_EQ(TestBinDir(), std::wstring(SetupDir));
    ZeroMemory(SetupDir, sizeof(SetupDir));
}
