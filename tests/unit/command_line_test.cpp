/*
 * Runs whole command lines through ParseOptions and checks what it read, then pins the exit codes.
 * The first two tests work from tables: each row is parsed into a new Options and compared field
 * by field, after a refusal as well, because reading goes on past an error. The last test parses
 * nothing; it ties results of start-up, Install and removal to their numbers, some of which
 * several results share.
 */
#include <gtest/gtest.h>
#include "app/command_line.h"
#include "app/unattended.h"
#include "test_support.h"

// Names match in either case after a single / or -, so --s and a bare S are refused. The whole
// name has to match: /UNINSTAL is an error, and so is /SILENT=1, because a flag takes no value.
TEST(CommandLine, ReadsEachOptionAndRefusesWhatItDoesNotKnow)
{
    // The three characters of the drive and kPathChars - 4 letters leave one place in kPathChars
    // for a terminating null. One more letter is refused, and log then stays empty instead of
    // holding a shortened path.
    const std::wstring longPath = L"C:\\" + std::wstring(kPathChars - 4, L'l');   // 259 characters
    // These 101 characters are too many to be reported whole, so wrong keeps the first
    // kShownArgumentChars - 1. The overlong /LOG= row is cut too: 5 characters of the option and
    // 58 of the path, 63 in all.
    const std::wstring longWord = L"/" + std::wstring(100, L'w');
    struct Case {
        std::wstring line;
        // ok cannot be derived from wrong: an empty argument in quotes is refused, yet leaves
        // wrong as empty as an accepted line does.
        bool ok, silent, usage, uninstall;
        // A second /LOG is refused even with the same value, and log keeps the first one. Values
        // are stored as typed, so %TEMP% is not expanded here.
        std::wstring log, wrong;
    } cases[] = {
        {L"setup.exe", true, false, false, false, L"", L""},
        // The program path is no option, whatever it looks like.
        {L"\"C:\\Temp\\-s\\setup.exe\"", true, false, false, false, L"", L""},
        {L"setup.exe /S", true, true, false, false, L"", L""},
        {L"setup.exe -s", true, true, false, false, L"", L""},
        {L"\"C:\\My Files\\setup.exe\" /s", true, true, false, false, L"", L""},
        {L"setup.exe /S /S", true, true, false, false, L"", L""},
        {L"setup.exe \"/log=C:\\x y\"", true, false, false, false, L"C:\\x y", L""},
        {L"setup.exe /LOG=\"C:\\x y\\журнал.txt\" -S", true, true, false, false, L"C:\\x y\\журнал.txt", L""},
        {L"setup.exe -Log=relative.log", true, false, false, false, L"relative.log", L""},
        {L"setup.exe /LOG=%TEMP%\\x.log", true, false, false, false, L"%TEMP%\\x.log", L""},
        {L"setup.exe /LOG=" + longPath, true, false, false, false, longPath, L""},
        {L"setup.exe /?", true, false, true, false, L"", L""},
        {L"setup.exe -? /s", true, true, true, false, L"", L""},
        // Given twice, /UNINSTALL asks for the same as once.
        {L"setup.exe /UNINSTALL", true, false, false, true, L"", L""},
        {L"setup.exe -uninstall /s", true, true, false, true, L"", L""},
        {L"setup.exe /S /Uninstall \"/LOG=C:\\x y\\удаление.log\"", true, true, false, true, L"C:\\x y\\удаление.log", L""},
        {L"setup.exe /UNINSTALL -UNINSTALL", true, false, false, true, L"", L""},
        {L"setup.exe /UNINSTALL /?", true, false, true, true, L"", L""},
        // Usage errors name the first argument not understood and read on.
        {L"setup.exe /LOG=", false, false, false, false, L"", L"/LOG="},
        {L"setup.exe \"/LOG=\" /S", false, true, false, false, L"", L"/LOG="},
        {L"setup.exe /LOG", false, false, false, false, L"", L"/LOG"},
        {L"setup.exe /LOG=" + longPath + L"l", false, false, false, false, L"", L"/LOG=" + (longPath + L"l").substr(0, 58)},
        {L"setup.exe /LOG=a.log /log=b.log", false, false, false, false, L"a.log", L"/log=b.log"},
        {L"setup.exe /LOG=a.log /LOG=a.log", false, false, false, false, L"a.log", L"/LOG=a.log"},
        {L"setup.exe /X", false, false, false, false, L"", L"/X"},
        {L"setup.exe /X /S /Y", false, true, false, false, L"", L"/X"},
        // What deployment tools pass for /S, and a restart never needed.
        {L"setup.exe /SILENT", true, true, false, false, L"", L""},
        {L"setup.exe -VerySilent", true, true, false, false, L"", L""},
        {L"setup.exe /quiet /norestart", true, true, false, false, L"", L""},
        {L"setup.exe /q /UNINSTALL", true, true, false, true, L"", L""},
        {L"setup.exe /QN", true, true, false, false, L"", L""},
        {L"setup.exe /NORESTART", true, false, false, false, L"", L""},
        {L"setup.exe /SILENT=1", false, false, false, false, L"", L"/SILENT=1"},
        {L"setup.exe /QB /S", false, true, false, false, L"", L"/QB"},
        {L"setup.exe S", false, false, false, false, L"", L"S"},
        {L"setup.exe /", false, false, false, false, L"", L"/"},
        {L"setup.exe --s", false, false, false, false, L"", L"--s"},
        {L"setup.exe \"\"", false, false, false, false, L"", L""},
        {L"setup.exe /? /X", false, false, true, false, L"", L"/X"},
        {L"setup.exe /UNINSTAL /S", false, true, false, false, L"", L"/UNINSTAL"},
        {L"setup.exe /S /UNINSTALL=1", false, true, false, false, L"", L"/UNINSTALL=1"},
        {L"setup.exe " + longWord, false, false, false, false, L"", longWord.substr(0, kShownArgumentChars - 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Utf8(c.line));
        Options o;
        // Not an ASSERT, because the fields matter after a refusal too: /X /S /Y returns false but
        // must still set silent.
        EXPECT_EQ(c.ok, ParseOptions(c.line.c_str(), &o));
        EXPECT_EQ(c.silent, o.silent);
        EXPECT_EQ(c.usage, o.usage);
        EXPECT_EQ(c.uninstall, o.uninstall);
        EXPECT_EQ(Utf8(c.log), Utf8(o.log));
        EXPECT_EQ(Utf8(c.wrong), Utf8(o.wrong));
    }
}

// The argument with which the backup's setup.exe hands a removal over to its
// copy: its value kept as it is, given once and not empty.
TEST(CommandLine, ReadsTheHandoverArgument)
{
    struct Case {
        std::wstring line;
        bool ok;
        // The last row expects its refused argument whole, which holds only while the 10
        // characters of /HANDOVER= plus kHandoverChars fit in kShownArgumentChars - 1.
        std::wstring handover, wrong;
    } cases[] = {
        {L"setup.exe /UNINSTALL /HANDOVER=1c,2c", true, L"1c,2c", L""},
        {L"setup.exe /S -uninstall \"/LOG=C:\\x y\\удаление.log\" /handover=4,8", true, L"4,8", L""},
        {L"setup.exe /UNINSTALL /HANDOVER=", false, L"", L"/HANDOVER="},
        {L"setup.exe /UNINSTALL /HANDOVER=1,2 /HANDOVER=1,2", false, L"1,2", L"/HANDOVER=1,2"},
        {L"setup.exe /HANDOVER=" + std::wstring(kHandoverChars, L'1'), false, L"",
         L"/HANDOVER=" + std::wstring(kHandoverChars, L'1')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Utf8(c.line));
        Options o;
        EXPECT_EQ(c.ok, ParseOptions(c.line.c_str(), &o));
        // Given twice, the argument fails the line while handover still holds the first 1,2, so
        // only the return value tells whether to use it.
        EXPECT_EQ(Utf8(c.handover), Utf8(o.handover));
        EXPECT_EQ(Utf8(c.wrong), Utf8(o.wrong));
    }
}

// The exit codes README.txt promises, from each way start-up and Install end.
TEST(CommandLine, ExitCodeTellsHowStartUpAndInstallEnded)
{
    EXPECT_EQ(1, ExitCodeAfterStartup(StartupResult::AlreadyInstalled));
    EXPECT_EQ(2, ExitCodeAfterStartup(StartupResult::NotReady));
    EXPECT_EQ(4, ExitCodeAfterStartup(StartupResult::RecoveryFailed));
    EXPECT_EQ(0, ExitCodeAfterInstall(InstallResult::Installed));
    // Stopped before its first change, nothing to undo: as a failed check.
    EXPECT_EQ(2, ExitCodeAfterInstall(InstallResult::NothingChanged));
    EXPECT_EQ(3, ExitCodeAfterInstall(InstallResult::RolledBack));
    EXPECT_EQ(4, ExitCodeAfterInstall(InstallResult::Incomplete));
    // A file in use stops Install before any change, as NothingChanged does, but its own number
    // lets a script tell the two apart.
    EXPECT_EQ(6, ExitCodeAfterInstall(InstallResult::FileInUse));
    EXPECT_EQ(5, ExitUsage);
    EXPECT_EQ(7, ExitLogFile);
    EXPECT_EQ(1618, ExitAnotherRunning);
    // /S /UNINSTALL's, as the usage lists them.
    EXPECT_EQ(0, ExitCodeAfterRemoval(RemovalResult::Removed));
    // The same 1 as AlreadyInstalled: a caller has to know whether it asked for a removal to read
    // it.
    EXPECT_EQ(1, ExitCodeAfterStartup(StartupResult::NotInstalled));
    EXPECT_EQ(2, ExitCodeAfterRemoval(RemovalResult::NothingChanged));
    EXPECT_EQ(4, ExitCodeAfterRemoval(RemovalResult::Incomplete));
    EXPECT_EQ(6, ExitCodeAfterRemoval(RemovalResult::FileInUse));
}
