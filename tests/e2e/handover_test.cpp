// setup.exe /UNINSTALL started from the backup's own copy, as "Programs and
// Features" starts it, under Wine: the copy it hands the removal over to in
// a folder of its own in the temporary folder, the exit code passed back with
// the window and without, and once both have ended Sibelius as shipped, the
// backup with its setup.exe gone, and nothing left for the next restart.
#include <gtest/gtest.h>
#include <optional>
#include "app/handover.h"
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

// The names of the entries in `folder`, files or folders.
std::vector<std::wstring> EntriesIn(const std::wstring &folder, DWORD folderBit)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    FindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &data));
    for (bool more = find.IsValid(); more; more = FindNextFileW(find.Get(), &data)) {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == folderBit && wcscmp(data.cFileName, L".") &&
            wcscmp(data.cFileName, L".."))
            names.push_back(data.cFileName);
    }
    return names;
}

std::vector<std::wstring> FilesIn(const std::wstring &folder)
{
    return EntriesIn(folder, 0);
}

// The copy the first one made: the only entry in the temporary folder is a
// folder of its own that holds the copy alone, identical to the program
// built. (Its DACL, for this account alone, is not seen here: Wine gives a
// file the entries its Unix permissions make, whatever it was created with;
// tests/unit/security_test.cpp checks what the program asks for.) Empty when
// there is no such copy. Beside it, the only file may be the log of a removal
// started without /LOG.
std::wstring CopyIn(const Layout &l)
{
    const std::vector<std::wstring> folders = EntriesIn(l.temp, FILE_ATTRIBUTE_DIRECTORY);
    const std::vector<std::wstring> files = FilesIn(l.temp);
    EXPECT_TRUE(files.empty() || files == std::vector<std::wstring>{kDefaultRemovalLogName});
    EXPECT_EQ(1u, folders.size());
    if (folders.size() != 1)
        return L"";
    const std::wstring folder = l.temp + L"\\" + folders[0];
    EXPECT_EQ(std::vector<std::wstring>{kSetupCopyName}, FilesIn(folder));
    EXPECT_TRUE(EntriesIn(folder, FILE_ATTRIBUTE_DIRECTORY).empty());
    const std::wstring copy = folder + L"\\" + kSetupCopyName;
    EXPECT_TRUE(ReadBytesOrEmpty(BuiltSetupExe()) == ReadBytesOrEmpty(copy));
    return copy;
}

// The list of files to delete at the next restart, put back as it was when
// it goes, so that the prefix's next start deletes nothing of another case's.
class PendingRenamesKept {
public:
    PendingRenamesKept() : before_(PendingRenames()) {}
    ~PendingRenamesKept() { RestorePendingRenames(before_); }

    // Nothing was added to the list: a removal leaves nothing for a restart,
    // which deployment tools would read as one pending.
    void ExpectUnchanged() const { EXPECT_TRUE(before_ == PendingRenames()); }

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

// The processes running from the program file `path`.
std::vector<DWORD> ProcessesAt(const std::wstring &path)
{
    std::vector<DWORD> ids;
    for (DWORD id : ProcessesNamed(kSetupCopyName)) {
        ObjectHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
        WCHAR image[MAX_PATH * 2];
        DWORD chars = COUNTOF(image);
        if (process.IsValid() && QueryFullProcessImageNameW(process.Get(), 0, image, &chars) &&
            !_wcsicmp(image, path.c_str()))
            ids.push_back(id);
    }
    return ids;
}

// Waits until no process runs from the copy at `path`.
bool CopyEnded(const std::wstring &path)
{
    return WaitUntil([&] { return ProcessesAt(path).empty(); });
}

// The copy's process, once the first copy has made and started it.
bool FindCopy(const Layout &l, std::wstring *copy, DWORD *id)
{
    return WaitUntil([&] {
        const std::vector<std::wstring> folders = EntriesIn(l.temp, FILE_ATTRIBUTE_DIRECTORY);
        *copy = folders.size() == 1 ? l.temp + L"\\" + folders[0] + L"\\" + kSetupCopyName : L"";
        const std::vector<DWORD> running = copy->empty() ? std::vector<DWORD>() : ProcessesAt(*copy);
        *id = running.size() == 1 ? running[0] : 0;
        return *id != 0;
    });
}

// The next start of the installer, whatever it does, takes the folders of
// copies that have ended from the temporary folder, and nothing else: not a
// folder named like theirs that holds more than the copy, nor another
// program's folder holding a setup.exe.
void ExpectNextStartTakesTheCopy(const Layout &l)
{
    const FileTree others = {
        {L"velmorand-removal-0000beef\\", ""},
        {L"velmorand-removal-0000beef\\" + std::wstring(kSetupCopyName), "a copy"},
        {L"velmorand-removal-0000beef\\notes.txt", "someone's"},
        {L"sibru-1\\", ""},
        {L"sibru-1\\" + std::wstring(kSetupCopyName), "another program's"},
    };
    ASSERT_TRUE(WriteTree(l.temp, others));
    SetupApp next;
    DWORD code = 99;
    ASSERT_TRUE(next.Launch(PackagePath(kSetupFormat, l.package), l.package, TempIn(l), L"/S /UNINSTALL") &&
                next.WaitForExit(&code))
        << next.StartFailure();
    const FileTree left = ReadTree(l.temp);
    EXPECT_TRUE(others == left) << DescribeDifferences(others, left);
}

// The transcript of the log the copy handed over to wrote at `log` (a full
// path), its header checked: the copy's command line, with `options` as the
// first copy passes them on, the backup's Sibelius folder; and its last line,
// with `code`.
std::wstring HandedOverTranscript(const Layout &l, const std::wstring &options, const std::wstring &log, unsigned code)
{
    std::wstring transcript;
    const std::wstring line = L"\"" + CopyIn(l) + L"\" /UNINSTALL" + options + L" \"/LOG=" + log + L"\" \"/TARGET=" +
                              l.target + L"\" /HANDOVER=*";
    EXPECT_EQ("", CheckLogFile(ReadBytesOrEmpty(log), {line, l.target, code}, &transcript));
    return transcript;
}

// Runs the backup's setup.exe /S /UNINSTALL, as "Programs and Features" runs
// it, expecting 0 and, once its copy has ended, the backup's setup.exe gone;
// returns the transcript of the log it wrote.
std::wstring RemovedFromTheBackup(const Layout &l)
{
    SetupApp first;
    DWORD code = 99;
    EXPECT_TRUE(first.Launch(l.backupSetup, l.current, TempIn(l), L"/S /UNINSTALL /LOG=удаление.log") &&
                first.WaitForExit(&code))
        << first.StartFailure();
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(CopyEnded(CopyIn(l)));
    EXPECT_TRUE(WaitUntil([&] { return !PathPresent(l.backupSetup); }));
    return HandedOverTranscript(l, L" /S", l.current + L"\\удаление.log", code);
}

} // namespace

// With /S the backup's setup.exe ends with the exit code of the copy that
// removed, which writes the log where the script asked for it (a relative
// path from the script's own folder, not the copy's). Once both have ended
// the translation and the backup are gone; the copy's folder waits for the
// next start, and nothing waits for a restart. A copy that cannot create its
// log changes nothing.
TEST_F(HandoverTest, UnattendedEndsWithTheCopysExitCode)
{
    struct Case {
        const char *name;
        std::wstring arguments;
        DWORD code;
        std::optional<std::wstring> log;   // in the script's folder; none: not created
    } cases[] = {
        {"installed: removed", L"/S /UNINSTALL /LOG=удаление.log", 0, kRemovalReadyLog + kRemovedLog},
        {"a log file that cannot be created", L"-uninstall -s \"/LOG=нет\\удаление.log\"", 7, std::nullopt},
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
        renames.ExpectUnchanged();
        const std::wstring log = l.current + L"\\удаление.log";
        if (c.log)
            EXPECT_EQ(Utf8(*c.log), Utf8(HandedOverTranscript(l, L" /S", log, code)));
        else
            EXPECT_FALSE(PathPresent(log));
        EXPECT_EQ(c.log ? 1u : 0u, FilesIn(l.current).size());
        if (c.code == 0) {
            EXPECT_TRUE(WaitUntil([&] { return !PathPresent(l.backupSetup); }));
            ExpectRemoved(l);
        } else {
            const FileTree now = ReadTree(l.target);
            EXPECT_TRUE(installed == now) << DescribeDifferences(installed, now);
            EXPECT_EQ(Utf8(entry), Utf8(UninstallEntryText()));
        }
        ExpectNextStartTakesTheCopy(l);
        DeleteUninstallEntry();
        DeleteTargetRegistry();
    }
}

// With the window the backup's setup.exe waits too, without a window of its
// own, while the copy shows the window, ready to remove, and removes. It ends
// with the copy's code once the user has closed the copy's window: whatever
// waits for it ("Programs and Features", a script) learns the result. Then
// nothing of the translation or its backup is left.
TEST_F(HandoverTest, WithTheWindowTheFirstCopyEndsWithTheCopysCode)
{
    TempDir work;
    const Layout l = LayOut(work);
    ASSERT_FALSE(HasFatalFailure());
    const PendingRenamesKept renames;
    SetupApp first;
    ASSERT_TRUE(first.Launch(l.backupSetup, l.current, TempIn(l), L"/UNINSTALL")) << first.StartFailure();
    std::wstring copy;
    DWORD id = 0;
    ASSERT_TRUE(FindCopy(l, &copy, &id));
    SetupApp second;
    ASSERT_TRUE(second.Attach(id)) << second.StartFailure();
    ASSERT_TRUE(second.WaitForStartUp()) << second.StartFailure();
    EXPECT_TRUE(IsWindowVisible(second.Dialog()));
    EXPECT_EQ(1u, second.VisibleWindowCount());
    EXPECT_FALSE(first.ShowsAnyWindow());
    EXPECT_EQ(Utf8(kRemovalReadyLog), Utf8(second.Text(IDC_LOG)));
    EXPECT_EQ(Utf8(L"Удалить"), Utf8(second.Text(IDC_INSTALL)));
    // The running copy cannot be deleted, as the first one cannot.
    EXPECT_FALSE(DeleteFileW(copy.c_str()));
    ASSERT_TRUE(second.PressKey(VK_RETURN));
    ASSERT_TRUE(second.WaitForLogEnding({kRemovedSummary, L"Не удалось удалить русский перевод.\r\n"}))
        << Utf8(second.Text(IDC_LOG));
    EXPECT_EQ(Utf8(kRemovalReadyLog + kRemovedLog), Utf8(second.Text(IDC_LOG)));
    EXPECT_FALSE(first.HasEnded()) << "the first copy did not wait for the result";

    ASSERT_TRUE(second.Click(IDC_EXIT));
    DWORD code = 99;
    ASSERT_TRUE(first.WaitForExit(&code));
    EXPECT_EQ(0u, code);
    ASSERT_TRUE(second.WaitForExit(&code));
    EXPECT_EQ(0u, code);
    // Started without /LOG, as "Programs and Features" starts it, the
    // removal leaves its log in the temporary folder, written by the copy
    // alone, all of it.
    const std::wstring log = l.temp + L"\\" + kDefaultRemovalLogName;
    EXPECT_EQ(Utf8(kRemovalReadyLog + kRemovedLog), Utf8(HandedOverTranscript(l, L"", log, code)));
    EXPECT_TRUE(DeleteFileW(log.c_str()));
    EXPECT_TRUE(WaitUntil([&] { return !PathPresent(l.backupSetup); }));
    ExpectRemoved(l);
    renames.ExpectUnchanged();
    ExpectNextStartTakesTheCopy(l);
    DeleteUninstallEntry();
}

// A copy ended from outside before it could give its code leaves the removal
// in a state nobody knows: the backup's setup.exe ends with 4, whatever the
// code the copy was ended with. The copy is held up by a window already
// open, which it waits for as every unattended copy does.
TEST_F(HandoverTest, ACopyEndedFromOutsideEndsTheFirstWithIncomplete)
{
    TempDir work;
    const Layout l = LayOut(work);
    ASSERT_FALSE(HasFatalFailure());
    const PendingRenamesKept renames;
    SetupApp window;
    ASSERT_TRUE(window.Start(PackagePath(kSetupFormat, l.package), l.package)) << window.StartFailure();
    for (UINT ended : {0u, 2u, 0xDEADu}) {
        SCOPED_TRACE(ended);
        SetupApp first;
        ASSERT_TRUE(first.Launch(l.backupSetup, l.current, TempIn(l), L"/S /UNINSTALL")) << first.StartFailure();
        std::wstring copy;
        DWORD id = 0;
        ASSERT_TRUE(FindCopy(l, &copy, &id));
        SetupApp second;
        ASSERT_TRUE(second.Attach(id)) << second.StartFailure();
        Sleep(1000);
        ASSERT_FALSE(first.HasEnded()) << "the first copy did not wait for the second";
        ASSERT_TRUE(second.End(ended));
        DWORD code = 99;
        ASSERT_TRUE(first.WaitForExit(&code));
        EXPECT_EQ(4u, code);
        EXPECT_TRUE(DeleteFileW(copy.c_str()));
        EXPECT_TRUE(RemoveDirectoryW(copy.substr(0, copy.rfind(L'\\')).c_str()));
    }
    ASSERT_TRUE(window.Click(IDC_EXIT));
    DWORD code = 99;
    ASSERT_TRUE(window.WaitForExit(&code));
    renames.ExpectUnchanged();
}

// Where no copy can be made (a temporary folder that does not exist), the
// backup's setup.exe removes in place. It cannot delete its own file while it
// runs: the backup keeps that alone, and the next start takes it.
TEST_F(HandoverTest, WithoutATemporaryFolderTheRemovalRunsInPlace)
{
    TempDir work;
    const Layout l = LayOut(work);
    ASSERT_FALSE(HasFatalFailure());
    const PendingRenamesKept renames;
    const std::wstring nowhere = work / L"нет такой папки";
    SetupApp first;
    ASSERT_TRUE(first.Launch(l.backupSetup, l.current, {{L"TMP", nowhere}, {L"TEMP", nowhere}},
                             L"/S /UNINSTALL /LOG=удаление.log"))
        << first.StartFailure();
    DWORD code = 99;
    ASSERT_TRUE(first.WaitForExit(&code));
    EXPECT_EQ(0u, code);
    std::wstring transcript;
    EXPECT_EQ("", CheckLogFile(ReadBytesOrEmpty(l.current + L"\\удаление.log"),
                               {L"\"" + l.backupSetup + L"\" /S /UNINSTALL /LOG=удаление.log", l.target, 0u}, &transcript));
    EXPECT_EQ(Utf8(kRemovalReadyLog + kRemovedLog), Utf8(transcript));
    FileTree left = SibeliusAsShipped(VersionFixture());
    left[std::wstring(kBackupFolderName) + L"\\"] = "";
    left[std::wstring(kBackupFolderName) + L"\\" + kSetupCopyName] = ReadBytesOrEmpty(BuiltSetupExe());
    FileTree now = ReadTree(l.target);
    EXPECT_TRUE(left == now) << DescribeDifferences(left, now);
    EXPECT_EQ("absent", Utf8(UninstallEntryText()));
    EXPECT_FALSE(PathPresent(nowhere));
    renames.ExpectUnchanged();

    SetupApp next;
    ASSERT_TRUE(next.Launch(PackagePath(kSetupFormat, l.package), l.package, TempIn(l), L"/S /UNINSTALL") &&
                next.WaitForExit(&code))
        << next.StartFailure();
    EXPECT_EQ(1u, code);
    ExpectRemoved(l);
}

// Started through its short (8.3) path, as some launchers give it, the
// backup's setup.exe still knows it runs from the backup, and hands over.
TEST_F(HandoverTest, AShortPathIsRecognised)
{
    TempDir work;
    const Layout l = LayOut(work);
    ASSERT_FALSE(HasFatalFailure());
    WCHAR shortPath[MAX_PATH * 2];
    DWORD chars = GetShortPathNameW(l.backupSetup.c_str(), shortPath, COUNTOF(shortPath));
    ASSERT_TRUE(chars && chars < COUNTOF(shortPath));
    ASSERT_EQ(std::wstring::npos, std::wstring(shortPath).find(kBackupFolderName)) << Utf8(shortPath);
    SetupApp first;
    ASSERT_TRUE(first.Launch(shortPath, l.current, TempIn(l), L"/S /UNINSTALL")) << first.StartFailure();
    DWORD code = 99;
    ASSERT_TRUE(first.WaitForExit(&code));
    EXPECT_EQ(0u, code);
    const std::wstring copy = CopyIn(l);
    ASSERT_FALSE(copy.empty());
    EXPECT_TRUE(CopyEnded(copy));
    EXPECT_TRUE(WaitUntil([&] { return !PathPresent(l.backupSetup); }));
    ExpectRemoved(l);
}

// The backup's setup.exe works on the Sibelius folder that holds it, whatever
// the registry says: with Sibelius's key gone, or naming another folder
// (which stays as it is), the translation is removed all the same.
TEST_F(HandoverTest, TheBackupRemovesFromItsOwnFolder)
{
    for (bool keyGone : {true, false}) {
        SCOPED_TRACE(keyGone ? "Sibelius's key gone" : "Sibelius's key naming another folder");
        TempDir work;
        const Layout l = LayOut(work);
        ASSERT_FALSE(HasFatalFailure());
        const std::wstring other = work / L"другой Sibelius 6";
        ASSERT_TRUE(WriteTree(other, SibeliusAsShipped(VersionFixture())));
        if (keyGone)
            DeleteTargetRegistry();
        else
            SetTargetRegistry(other);
        EXPECT_EQ(Utf8(kRemovalReadyLog + kRemovedLog), Utf8(RemovedFromTheBackup(l)));
        ExpectRemoved(l);
        EXPECT_TRUE(SibeliusAsShipped(VersionFixture()) == ReadTree(other));
        DeleteTargetRegistry();
    }
}

// Sibelius 6 uninstalled by its own uninstaller, which knows nothing of the
// backup: the backup's setup.exe says so and takes what is left of the
// translation, its backup and its entry in "Programs and Features", putting
// nothing back into the folder.
TEST_F(HandoverTest, WithSibeliusGoneTheBackupAndTheEntryGo)
{
    TempDir work;
    const Layout l = LayOut(work);
    ASSERT_FALSE(HasFatalFailure());
    FileTree left = ReadTree(l.target);
    for (const auto &shipped : SibeliusAsShipped(VersionFixture())) {
        if (shipped.first.back() == L'\\')
            continue;
        ASSERT_TRUE(!PathPresent(l.target + L"\\" + shipped.first) ||
                    DeleteFileW((l.target + L"\\" + shipped.first).c_str()));
        left.erase(shipped.first);
    }
    for (auto it = left.begin(); it != left.end();)
        it = it->first.compare(0, wcslen(kBackupFolderName), kBackupFolderName) ? std::next(it) : left.erase(it);
    DeleteTargetRegistry();

    EXPECT_EQ(Utf8(L"Ищу Sibelius 6...  ок!\r\n"
                          L"Проверяю установленный перевод...  ок!\r\n"
                          L"** Sibelius 6 больше нет в папке " + l.target +
                          L": удаляю только то, что осталось от перевода.\r\n"
                          L"\r\n"
                          L"Готов к работе.\r\n"
                          L"\r\n"
                          L"Удаляю русский перевод...  ок!\r\n"
                          L"\r\n"
                          L"Русский перевод удалён.\r\n"),
              Utf8(RemovedFromTheBackup(l)));
    const FileTree now = ReadTree(l.target);
    EXPECT_TRUE(left == now) << DescribeDifferences(left, now);
    EXPECT_EQ("absent", Utf8(UninstallEntryText()));
}
