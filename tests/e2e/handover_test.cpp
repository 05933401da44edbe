// setup.exe /UNINSTALL started from the backup's own copy, as "Programs and
// Features" starts it, under Wine: the copy it hands the removal over to in
// the temporary folder, the exit code passed back, and once both have ended
// Sibelius as shipped, the backup with its setup.exe gone.
#include <gtest/gtest.h>
#include <optional>
#include "app_driver.h"
#include "checks/package.h"
#include "common/handles.h"
#include "file_tree.h"
#include "installations.h"
#include "package_paths.h"
#include "resource.h"
#include "test_support.h"
#include "transcripts.h"

namespace {

const std::string kBom = "\xEF\xBB\xBF";

// Where Windows lists the files to rename or delete at its next restart.
const WCHAR kSessionManagerKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const WCHAR kPendingRenames[] = L"PendingFileRenameOperations";

// The list's strings as stored, every NUL included; none: no list.
std::optional<std::wstring> PendingRenames()
{
    RegKey key;
    DWORD bytes = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_QUERY_VALUE, key.Out()) != ERROR_SUCCESS ||
        RegQueryValueExW(key.Get(), kPendingRenames, nullptr, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring text(bytes / sizeof(WCHAR), L'\0');
    if (RegQueryValueExW(key.Get(), kPendingRenames, nullptr, nullptr, reinterpret_cast<BYTE *>(&text[0]), &bytes) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return text;
}

// Puts the list back as it was before a case, so that the prefix's next
// start deletes nothing of another's.
void RestorePendingRenames(const std::optional<std::wstring> &renames)
{
    RegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_SET_VALUE, key.Out()) != ERROR_SUCCESS)
        return;
    if (!renames) {
        RegDeleteValueW(key.Get(), kPendingRenames);
        return;
    }
    RegSetValueExW(key.Get(), kPendingRenames, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE *>(renames->data()),
                   static_cast<DWORD>(renames->size() * sizeof(WCHAR)));
}

// A Sibelius installation, registered, with the translation installed from
// a package (whose setup.exe the backup keeps a copy of); the temporary
// folder the programs are given, and the folder they are started from.
struct Layout {
    std::wstring target, package, backupSetup, temp, current;
};

Layout LayOut(const TempDir &work)
{
    Layout l{work / L"Sibelius 6", work / L"пакет", L"", work / L"временная", work / L"сценарий"};
    const std::wstring backup = l.target + L"\\" + kBackupFolderName;
    l.backupSetup = backup + L"\\" + kSetupCopyName;
    EXPECT_TRUE(WriteTree(l.target, SibeliusAsShipped(VersionFixture())));
    EXPECT_TRUE(MakePackageFolder(l.package));
    EXPECT_TRUE(CreateDirectoryW(l.temp.c_str(), nullptr));
    EXPECT_TRUE(CreateDirectoryW(l.current.c_str(), nullptr));
    SetTargetRegistry(l.target);
    DeleteUninstallEntry();
    SetupApp install;
    DWORD code = 99;
    EXPECT_TRUE(install.Launch(l.package + L"\\" + kSetupName, l.package, {}, L"/S") && install.WaitForExit(&code));
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(PathPresent(l.backupSetup));
    return l;
}

// After a complete removal: Sibelius as shipped, byte for byte, and no
// entry in "Programs and Features".
void ExpectRemoved(const Layout &l)
{
    const FileTree shipped = SibeliusAsShipped(VersionFixture()), now = ReadTree(l.target);
    EXPECT_TRUE(shipped == now) << DescribeDifferences(shipped, now);
    EXPECT_EQ("absent", Utf8(UninstallEntryText()));
}

std::vector<EnvVar> TempIn(const Layout &l)
{
    return {{L"TMP", l.temp}, {L"TEMP", l.temp}};
}

// The names of the files in `folder`.
std::vector<std::wstring> FilesIn(const std::wstring &folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    FindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &data));
    for (bool more = find.IsValid(); more; more = FindNextFileW(find.Get(), &data)) {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(data.cFileName);
    }
    return names;
}

// The copy the first one made in the temporary folder: the only file there,
// a program identical to the one built, named as GetTempFileNameW names
// files (Wine, like Windows, runs a program whatever its name ends in).
// Empty when there is no such file.
std::wstring CopyIn(const Layout &l)
{
    const std::vector<std::wstring> files = FilesIn(l.temp);
    EXPECT_EQ(1u, files.size());
    if (files.size() != 1)
        return L"";
    const std::wstring &name = files[0];
    EXPECT_EQ(L".tmp", name.substr(name.size() - 4));
    EXPECT_TRUE(ReadBytesOrEmpty(BuiltSetupExe()) == ReadBytesOrEmpty(l.temp + L"\\" + name));
    return name;
}

// The list of files to delete at the next restart, put back as it was when
// it goes, so that the prefix's next start deletes nothing of another case's.
class PendingRenamesKept {
public:
    PendingRenamesKept() : before_(PendingRenames()) {}
    ~PendingRenamesKept() { RestorePendingRenames(before_); }

    // Expects `path` added to the list since, to be deleted.
    void ExpectDeletionAdded(const std::wstring &path) const
    {
        const std::wstring entry = L"\\??\\" + path + std::wstring(2, L'\0');
        std::wstring before = before_.value_or(L"");
        if (!before.empty() && before.back() == L'\0')
            before.pop_back();   // the list's final NUL, after the last pair
        const std::optional<std::wstring> now = PendingRenames();
        ASSERT_TRUE(now.has_value());
        EXPECT_EQ(Utf8(before + entry), Utf8(now->substr(0, before.size() + entry.size())));
    }

private:
    std::optional<std::wstring> before_;
};

class HandoverTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        DeleteTargetRegistry();
        DeleteUninstallEntry();
    }
};

// Waits until no process runs from the copy `name`.
bool CopyEnded(const std::wstring &name)
{
    return WaitUntil([&] { return ProcessesNamed(name.c_str()).empty(); });
}

} // namespace

// With /S the backup's setup.exe ends with the exit code of the copy that
// removed, which writes the log where the script asked for it (a relative
// path from the script's own folder, not the copy's). Once both have ended
// the translation and the backup are gone, and the copy is deleted at the
// next restart. A copy that cannot create its log changes nothing.
TEST_F(HandoverTest, UnattendedEndsWithTheCopysExitCode)
{
    struct Case {
        const char *name;
        std::wstring arguments;
        DWORD code;
        std::optional<std::wstring> log;   // in the script's folder; none: not created
    } cases[] = {
        {"installed: removed", L"/S /UNINSTALL /LOG=удаление.log", 0, kRemovalReadyLog + kRemovedLog},
        {"a log file that cannot be created", L"-uninstall -s \"/LOG=нет\\удаление.log\"", 5, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir work;
        const Layout l = LayOut(work);
        ASSERT_FALSE(HasFatalFailure());
        const FileTree installed = ReadTree(l.target);
        const std::wstring entry = UninstallEntryText();
        const PendingRenamesKept renames;
        SetupApp first;
        ASSERT_TRUE(first.Launch(l.backupSetup, l.current, TempIn(l), c.arguments)) << first.StartFailure();
        DWORD code = 99;
        bool shown = true;
        ASSERT_TRUE(first.WaitForExitWatchingWindows(&code, &shown, kProgramTimeoutMs));
        EXPECT_FALSE(shown);
        EXPECT_EQ(c.code, code);

        const std::wstring copy = CopyIn(l);
        ASSERT_FALSE(copy.empty());
        EXPECT_TRUE(CopyEnded(copy));
        renames.ExpectDeletionAdded(l.temp + L"\\" + copy);
        const std::wstring log = l.current + L"\\удаление.log";
        if (c.log)
            EXPECT_EQ(kBom + Utf8(*c.log), ReadBytesOrEmpty(log));
        else
            EXPECT_FALSE(PathPresent(log));
        EXPECT_EQ(c.log ? 1u : 0u, FilesIn(l.current).size());
        if (c.code == 0) {
            ExpectRemoved(l);
        } else {
            const FileTree now = ReadTree(l.target);
            EXPECT_TRUE(installed == now) << DescribeDifferences(installed, now);
            EXPECT_EQ(Utf8(entry), Utf8(UninstallEntryText()));
        }
        DeleteUninstallEntry();
        DeleteTargetRegistry();
    }
}

// Without /S the backup's setup.exe ends at once; the copy shows the window,
// ready to remove, and removes: once it has ended, nothing of the
// translation or its backup is left.
TEST_F(HandoverTest, WithTheWindowTheFirstCopyEndsAtOnce)
{
    TempDir work;
    const Layout l = LayOut(work);
    ASSERT_FALSE(HasFatalFailure());
    const PendingRenamesKept renames;
    SetupApp first;
    ASSERT_TRUE(first.Launch(l.backupSetup, l.current, TempIn(l), L"/UNINSTALL")) << first.StartFailure();
    DWORD code = 99;
    ASSERT_TRUE(first.WaitForExit(&code));
    EXPECT_EQ(0u, code);
    const std::wstring copy = CopyIn(l);
    ASSERT_FALSE(copy.empty());
    const std::vector<DWORD> running = ProcessesNamed(copy.c_str());
    ASSERT_EQ(1u, running.size());
    SetupApp second;
    ASSERT_TRUE(second.Attach(running[0])) << second.StartFailure();
    ASSERT_TRUE(second.WaitForStartUp()) << second.StartFailure();
    EXPECT_TRUE(IsWindowVisible(second.Dialog()));
    EXPECT_EQ(1u, second.VisibleWindowCount());
    EXPECT_EQ(Utf8(kRemovalReadyLog), Utf8(second.Text(IDC_LOG)));
    EXPECT_EQ(Utf8(L"Удалить"), Utf8(second.Text(IDC_INSTALL)));
    // The running copy cannot be deleted, as the first one could not while
    // it ran; the first one's file is free.
    EXPECT_FALSE(DeleteFileW((l.temp + L"\\" + copy).c_str()));
    ASSERT_TRUE(second.PressKey(VK_RETURN));
    ASSERT_TRUE(second.WaitForLogEnding({kRemovedSummary, L"Не удалось удалить русский перевод.\r\n"}))
        << Utf8(second.Text(IDC_LOG));
    EXPECT_EQ(Utf8(kRemovalReadyLog + kRemovedLog), Utf8(second.Text(IDC_LOG)));

    ASSERT_TRUE(second.Click(IDC_EXIT));
    ASSERT_TRUE(second.WaitForExit(&code));
    EXPECT_EQ(0u, code);
    ExpectRemoved(l);
    renames.ExpectDeletionAdded(l.temp + L"\\" + copy);
    DeleteUninstallEntry();
}

// A copy ended from outside before it could give its code: the backup's
// setup.exe ends with the copy's own exit code, or with 4 when that is none
// of the program's. The copy is held up by a window already open, which it
// waits for as every unattended copy does.
TEST_F(HandoverTest, ACopyEndedFromOutsideStillEndsTheFirst)
{
    TempDir work;
    const Layout l = LayOut(work);
    ASSERT_FALSE(HasFatalFailure());
    const PendingRenamesKept renames;
    SetupApp window;
    ASSERT_TRUE(window.Start(PackagePath(kSetupFormat, l.package), l.package)) << window.StartFailure();
    const struct {
        UINT ended;
        DWORD code;
    } cases[] = {{2, 2}, {0xDEAD, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ended);
        SetupApp first;
        ASSERT_TRUE(first.Launch(l.backupSetup, l.current, TempIn(l), L"/S /UNINSTALL")) << first.StartFailure();
        std::wstring copy;
        std::vector<DWORD> running;
        ASSERT_TRUE(WaitUntil([&] {
            const std::vector<std::wstring> files = FilesIn(l.temp);
            copy = files.size() == 1 ? files[0] : L"";
            running = copy.empty() ? std::vector<DWORD>() : ProcessesNamed(copy.c_str());
            return running.size() == 1;
        }));
        SetupApp second;
        ASSERT_TRUE(second.Attach(running[0])) << second.StartFailure();
        Sleep(1000);
        ASSERT_FALSE(first.HasEnded()) << "the first copy did not wait for the second";
        ASSERT_TRUE(second.End(c.ended));
        DWORD code = 99;
        ASSERT_TRUE(first.WaitForExit(&code));
        EXPECT_EQ(c.code, code);
        EXPECT_TRUE(DeleteFileW((l.temp + L"\\" + copy).c_str()));
    }
    ASSERT_TRUE(window.Click(IDC_EXIT));
    DWORD code = 99;
    ASSERT_TRUE(window.WaitForExit(&code));
}
