#include <gtest/gtest.h>
#include <functional>
#include "common/progress_log.h"
#include "app/startup.h"
#include "file_tree.h"
#include "common/state.h"
#include "managed_target.h"
#include "test_support.h"
#include "transcripts.h"

namespace {

// RunStartup finds its package through the process's own command line, which
// here names the test program: the package is the test program's folder, with
// the decoder built beside it. Its `files` and `patches` folders exist only
// while a case runs.
std::wstring PackageDir() { return TestBinDir(); }

void RemovePackageFolders()
{
    RemoveTree(PatchesFolder(PackageDir()));
    RemoveTree(FilesFolder(PackageDir()));
    DeleteFileW(Join(PackageDir(), kVersionFileEntry).c_str());
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemovePackageFolders();
        ResetProgramState();
    }
    void TearDown() override
    {
        RemovePackageFolders();
        DeleteTargetRegistry();
        ResetProgramState();
    }
};

const std::wstring kAbout = L"Русский перевод для Sibelius 6.2.0.88\n"
                            L"Версия 2.0.4\n"
                            L"Перевод и установщик подготовлены командой русской локализации, 2026";

const std::wstring kNotFound = kTargetNotFoundChecks;
const std::wstring kFirstThree = kFirstThreeChecks;
const std::wstring kWrongVersion = kWrongVersionChecks;
const std::wstring kAlreadyInstalled = kAlreadyInstalledChecks;
const std::wstring kReady = kFirstThree + kFilesCheckOk;
const std::wstring kFilesFailed = kFirstThree + kFilesCheckFailed;
const std::wstring kDamagedLog = kFilesFailed + kDamaged;
const std::wstring kAlteredLog = kFilesFailed + kAltered;
const std::wstring kCannotCompute = kFilesFailed + L"** Не удалось вычислить контрольную сумму.\r\n";
const std::wstring kCannotObtain = kFilesFailed + L"** Не удалось получить контрольную сумму.\r\n";
const std::wstring kIncomplete = kFilesFailed + kUnpackWhole;
const std::wstring kUsed = kFilesFailed + kUsedPackage;

// The checks' lines when the package's entry `name` meets an entry of the
// other kind in the Sibelius folder.
std::wstring KindClashLog(const std::wstring &name)
{
    return kFilesFailed + KindClash(name);
}

const std::wstring kSibelius = ManagedFiles[0];
const std::wstring kSariLib = ManagedFiles[1];
const std::wstring kEsResources = ManagedFiles[2];
const std::wstring kEsSari = ManagedFiles[3];
const std::wstring kEnResources = ManagedFiles[4];
const std::wstring kDeSari = ManagedFiles[11];

std::string Reversed(std::string s) { return std::string(s.rbegin(), s.rend()); }

struct Scenario {
    const char *name;
    std::function<void(const ManagedTarget &)> arrange;
    StartupResult result;
    std::wstring log;
    const wchar_t *lockedFile = nullptr;  // held open by another program, sharing nothing
};

} // namespace

TEST_F(StartupTest, AboutTextIsThreeFixedLines)
{
    FormatAboutText();
    EXPECT_EQ(Utf8(kAbout), Utf8(AboutText));
}

TEST_F(StartupTest, ChecksRunInOrderAndStopAtTheFirstFailure)
{
    const std::wstring pkg = PackageDir();
    auto sidecar = [&](const std::wstring &name) { return ManagedTarget::Sidecar(pkg, name); };
    auto write = [](const std::wstring &path, const std::string &bytes) { ASSERT_TRUE(WriteBytes(path, bytes)); };
    auto remove = [](const std::wstring &path) { ASSERT_TRUE(DeleteFileW(path.c_str())); };
    // The marker and a backup of an installation that replaced the
    // resources of Spanish: its journal (whole, or with its first record
    // damaged), its original, its list of what was created (whole, or cut
    // short before its CRC).
    auto writeBackup = [&](const ManagedTarget &t, bool journalWhole, bool original, bool listWhole) {
        const std::wstring backup = BackupFolder(t.Dir()) + L"\\";
        std::string journal = Utf16Bytes(JournalRecordText(JournalKind::Replaced, 0, kEsResources) + JournalRecordText(JournalKind::Commit, 0, L""));
        if (!journalWhole)
            journal[4] ^= 1;
        std::string list = CreatedListText({kEsResources});
        if (!listWhole)
            list.resize(list.size() - 20);
        ASSERT_TRUE(MakeFolders(BackupFolder(t.Dir())));
        write(Join(t.Dir(), kMarkerName), kMarkerBytes);
        write(backup + kJournalName, journal);
        write(backup + kCreatedListName, list);
        if (original)
            write(backup + L"o0", "original");
    };

    // The versions of the translation installed and of the package, "" for
    // none; the backup's original of the resources of Spanish is Sibelius's
    // own file, and the Sibelius folder holds the translated one.
    auto writeVersions = [&](const ManagedTarget &t, const std::string &installed, const std::string &package) {
        const std::wstring backup = BackupFolder(t.Dir()) + L"\\";
        if (!installed.empty())
            write(backup + kInstalledVersionName, VersionRecordText(installed));
        if (!package.empty())
            write(Join(pkg, kVersionFileEntry), VersionRecordText(package));
        write(backup + L"o0", ReadBytesOrEmpty(t.File(kEsResources)));
        write(t.File(kEsResources), "translated");
    };
    const std::wstring kHowToRemoveLine = kHowToRemove;

    const Scenario scenarios[] = {
        {"all checks pass", [](const ManagedTarget &) {}, StartupResult::Ready, kReady},
        // A newer package replaces the translation installed. Its files are
        // checked as Sibelius shipped them: from the backup where the
        // installation replaced them.
        {"an older version installed",
         [&](const ManagedTarget &t) {
             writeBackup(t, true, true, true);
             writeVersions(t, "1.4.2", "1.5.0");
         },
         StartupResult::UpdateReady, UpdateOfferedChecks(L"1.4.2", L"1.5.0") + kFilesCheckOk},
        {"an older version installed, the backup's original altered",
         [&](const ManagedTarget &t) {
             writeBackup(t, true, true, true);
             writeVersions(t, "1.4.2", "1.5.0");
             write(BackupFolder(t.Dir()) + L"\\o0", "altered");
         },
         StartupResult::NotReady, UpdateOfferedChecks(L"1.4.2", L"1.5.0") + kFilesCheckFailed + kAltered},
        {"an installation without a version",
         [&](const ManagedTarget &t) {
             writeBackup(t, true, true, true);
             writeVersions(t, "", "0.0.1");
         },
         StartupResult::UpdateReady, UpdateOfferedChecks(L"", L"0.0.1") + kFilesCheckOk},
        {"a newer version installed",
         [&](const ManagedTarget &t) {
             writeBackup(t, true, true, true);
             writeVersions(t, "1.10.0", "1.9.9");
         },
         StartupResult::AlreadyInstalled, NewerInstalledChecks(L"1.10.0") + kHowToRemoveLine},
        {"the same version installed",
         [&](const ManagedTarget &t) {
             writeBackup(t, true, true, true);
             writeVersions(t, "1.4.2", "1.4.2");
         },
         StartupResult::AlreadyInstalled, kAlreadyInstalled + kHowToRemoveLine},
        // A package without a version is older than any installed with one.
        {"a package without a version over a versioned installation",
         [&](const ManagedTarget &t) {
             writeBackup(t, true, true, true);
             writeVersions(t, "1.4.2", "");
         },
         StartupResult::AlreadyInstalled, NewerInstalledChecks(L"1.4.2") + kHowToRemoveLine},
        {"neither with a version",
         [&](const ManagedTarget &t) {
             writeBackup(t, true, true, true);
             writeVersions(t, "", "");
         },
         StartupResult::AlreadyInstalled, kAlreadyInstalled + kHowToRemoveLine},
        // Newer or not, a package damaged on its way installs nothing: "already
        // installed" would tell a deployment that nothing is left to do.
        {"a package whose record of its version is damaged",
         [&](const ManagedTarget &t) {
             writeBackup(t, true, true, true);
             writeVersions(t, "1.4.2", "1.5.0");
             write(Join(pkg, kVersionFileEntry), "1.5.1\r\n00000000\r\n");
         },
         StartupResult::NotReady, kFirstThree + kFilesCheckFailed + kVersionDamagedCause},
        // Only a backup that can give Sibelius back is replaced.
        {"a newer package over a backup whose journal is damaged",
         [&](const ManagedTarget &t) {
             writeBackup(t, false, true, true);
             writeVersions(t, "1.4.2", "1.5.0");
         },
         StartupResult::AlreadyInstalled, kAlreadyInstalled},
        {"registry key absent", [](const ManagedTarget &) { SetTargetRegistry(RegValue::Absent); },
         StartupResult::NotReady, kNotFound},
        {"wrong version",
         [](const ManagedTarget &t) {
             ASSERT_TRUE(CopyWithFolders(TestBinDir() + L"\\version_6_2_0_87.exe", t.File(kSibelius)));
         },
         StartupResult::NotReady, kWrongVersion},
        // A target this installer has patched: the marker stops start-up before
        // the altered files could be reported as damage.
        {"marker file over altered files",
         [&](const ManagedTarget &t) {
             write(Join(t.Dir(), kMarkerName), kMarkerBytes);
             write(t.File(kEsResources), "translated");
         },
         StartupResult::AlreadyInstalled, kAlreadyInstalled},
        // Installed with a backup it could be removed with, the start-up
        // says how; not when the backup would not give Sibelius back whole.
        {"marker and a whole backup",
         [&](const ManagedTarget &t) { writeBackup(t, true, true, true); },
         StartupResult::AlreadyInstalled, kAlreadyInstalled + kHowToRemove},
        {"marker and a backup whose journal is damaged",
         [&](const ManagedTarget &t) { writeBackup(t, false, true, true); },
         StartupResult::AlreadyInstalled, kAlreadyInstalled},
        {"marker and a backup without an original its journal names",
         [&](const ManagedTarget &t) { writeBackup(t, true, false, true); },
         StartupResult::AlreadyInstalled, kAlreadyInstalled},
        {"marker and a backup whose list of what was created is cut short",
         [&](const ManagedTarget &t) { writeBackup(t, true, true, false); },
         StartupResult::AlreadyInstalled, kAlreadyInstalled},
        {"a whole backup without the marker",
         [&](const ManagedTarget &t) {
             writeBackup(t, true, true, true);
             remove(Join(t.Dir(), kMarkerName));
         },
         StartupResult::Ready, kReady},
        {"marker folder over a missing file",
         [&](const ManagedTarget &t) {
             ASSERT_TRUE(MakeFolders(Join(t.Dir(), kMarkerName)));
             remove(t.File(kSariLib));
         },
         StartupResult::AlreadyInstalled, kAlreadyInstalled},
        {"managed file missing, with its checksum file",
         [&](const ManagedTarget &t) { remove(t.File(kSariLib)); }, StartupResult::NotReady, kDamagedLog},
        {"managed file missing, without its checksum file",
         [&](const ManagedTarget &t) {
             remove(t.File(kSariLib));
             remove(sidecar(kSariLib));
         },
         StartupResult::NotReady, kDamagedLog},
        {"entry 3 altered",
         [&](const ManagedTarget &t) { write(t.File(kEsResources), "altered"); }, StartupResult::NotReady, kAlteredLog},
        // The walk ends at entry 3: entry 4 missing as well changes nothing.
        {"entry 3 altered, entry 4 missing",
         [&](const ManagedTarget &t) {
             write(t.File(kEsResources), "altered");
             remove(t.File(kEsSari));
         },
         StartupResult::NotReady, kAlteredLog},
        {"3-byte checksum file",
         [&](const ManagedTarget &t) { write(sidecar(kSariLib), Le32(t.Crc(kSariLib)).substr(0, 3)); },
         StartupResult::NotReady, kCannotObtain},
        {"checksum file that cannot be opened (a folder)",
         [&](const ManagedTarget &) {
             remove(sidecar(kSariLib));
             ASSERT_TRUE(MakeFolders(sidecar(kSariLib)));
         },
         StartupResult::NotReady, kCannotObtain},
        {"8-byte checksum file, value in the first 4",
         [&](const ManagedTarget &t) { write(sidecar(kSariLib), Le32(t.Crc(kSariLib)) + "\x01\x02\x03\x04"); },
         StartupResult::Ready, kReady},
        {"8-byte checksum file, value in the last 4",
         [&](const ManagedTarget &t) { write(sidecar(kSariLib), "\x01\x02\x03\x04" + Le32(t.Crc(kSariLib))); },
         StartupResult::NotReady, kAlteredLog},
        {"checksum stored big-endian",
         [&](const ManagedTarget &t) {
             ASSERT_NE(Le32(t.Crc(kEnResources)), Reversed(Le32(t.Crc(kEnResources))));
             write(sidecar(kEnResources), Reversed(Le32(t.Crc(kEnResources))));
         },
         StartupResult::NotReady, kAlteredLog},
        {"empty target file, four zero bytes stored",
         [&](const ManagedTarget &t) {
             write(t.File(kDeSari), "");
             write(sidecar(kDeSari), std::string(4, '\0'));
         },
         StartupResult::Ready, kReady},
        {"empty target file, its old checksum stored",
         [&](const ManagedTarget &t) { write(t.File(kDeSari), ""); }, StartupResult::NotReady, kAlteredLog},
        // Without checksums only existence is tested: an altered file passes.
        {"no checksum files at all",
         [&](const ManagedTarget &t) {
             RemoveTree(PatchesFolder(pkg));
             ASSERT_TRUE(MakeFolders(PatchesFolder(pkg)));
             write(t.File(kEsResources), "altered");
         },
         StartupResult::Ready, kReady},
        // The package is looked at before the target's files.
        {"no files folder, entry 3 altered",
         [&](const ManagedTarget &t) {
             RemoveTree(FilesFolder(pkg));
             write(t.File(kEsResources), "altered");
         },
         StartupResult::NotReady, kIncomplete},
        {"a file in a slot, entry 3 altered",
         [&](const ManagedTarget &t) {
             write(Join(pkg, Slot(kEsSari)), "moved there");
             write(t.File(kEsResources), "altered");
         },
         StartupResult::NotReady, kUsed},
        // The kinds of the entries in `files` are compared once the package
        // is known to be whole and unused, and before the target's files.
        {"a folder in files for a managed file, entry 3 altered",
         [&](const ManagedTarget &t) {
             ASSERT_TRUE(MakeFolders(Join(pkg, InFiles(kSariLib))));
             write(t.File(kEsResources), "altered");
         },
         StartupResult::NotReady, KindClashLog(kSariLib)},
        {"a folder in files for a managed file, a file in a slot",
         [&](const ManagedTarget &) {
             ASSERT_TRUE(MakeFolders(Join(pkg, InFiles(kSariLib))));
             write(Join(pkg, Slot(kEsSari)), "moved there");
         },
         StartupResult::NotReady, kUsed},
        // The marker is looked at before the package.
        {"marker file and no files folder",
         [&](const ManagedTarget &t) {
             write(Join(t.Dir(), kMarkerName), kMarkerBytes);
             RemoveTree(FilesFolder(pkg));
         },
         StartupResult::AlreadyInstalled, kAlreadyInstalled},
        {"target file in exclusive use, with its checksum file", [](const ManagedTarget &) {}, StartupResult::NotReady,
         kCannotCompute, kSariLib.c_str()},
        {"target file in exclusive use, without its checksum file",
         [&](const ManagedTarget &) { remove(sidecar(kSariLib)); }, StartupResult::Ready, kReady, kSariLib.c_str()},
        // The file's checksum is computed before the stored one is read.
        {"target file in exclusive use and a 3-byte checksum file",
         [&](const ManagedTarget &) { write(sidecar(kSariLib), "abc"); }, StartupResult::NotReady, kCannotCompute,
         kSariLib.c_str()},
    };

    for (const Scenario &s : scenarios) {
        SCOPED_TRACE(s.name);
        ManagedTarget target;
        ASSERT_TRUE(target.Ok());
        ASSERT_TRUE(MakeFolders(FilesFolder(pkg)));
        ASSERT_TRUE(target.WriteChecksums(pkg));
        SetTargetRegistry(target.Dir());
        s.arrange(target);
        if (HasFatalFailure())
            return;
        HANDLE lock = INVALID_HANDLE_VALUE;
        if (s.lockedFile) {
            lock = CreateFileW(target.File(s.lockedFile).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, lock);
        }
        const std::vector<std::wstring> before = TreeNames(target.Dir());
        ResetProgramState();

        EXPECT_EQ(s.result, RunStartup());

        if (lock != INVALID_HANDLE_VALUE)
            CloseHandle(lock);
        EXPECT_EQ(Utf8(s.log), Utf8(LogText()));
        EXPECT_EQ(PackageDir(), std::wstring(SetupDir));
        EXPECT_EQ(Utf8(kAbout), Utf8(AboutText));   // formatted whatever the checks say
        EXPECT_EQ(before, TreeNames(target.Dir()));  // start-up changes nothing
        RemovePackageFolders();
    }
}

// Install lays the package's `files` over the Sibelius folder: a file can
// take the place of a file or of nothing, a folder the place of a folder or
// of nothing. Start-up refuses an entry of the other kind before anything
// changes, matching names regardless of case as Windows does, and names the
// entry as the package spells it.
TEST_F(StartupTest, RefusesAPackageEntryOfTheOtherKindThanTheSibeliusEntryInItsPlace)
{
    const std::wstring pkg = PackageDir();
    const FileTree sibeliusExtras = {
        {L"readme.txt", "read me"},
        {L"Словари\\Музыка\\Термины.txt", "термины"},
        {L"Resources\\es.lproj\\Strings\\Menus.txt", "Archivo Editar Ver"},
    };
    const std::wstring readmeClash = NotReadyLog(KindClashLog(L"readme.txt"));
    const std::wstring dictionaryClash = NotReadyLog(KindClashLog(L"Словари\\Музыка"));
    struct Case {
        const char *name;
        FileTree files;           // the package's `files` folder
        std::wstring log;
        std::wstring otherLog;    // as good as `log` where the walk's order decides
    } cases[] = {
        {"a folder for a file", {{L"readme.txt\\part.txt", "part"}}, readmeClash, {}},
        {"an empty folder for a file", {{L"readme.txt\\", ""}}, readmeClash, {}},
        {"a file for a folder", {{L"Словари\\Музыка", "музыка"}}, dictionaryClash, {}},
        {"a folder for a file, named in capitals", {{L"README.TXT\\", ""}}, NotReadyLog(KindClashLog(L"README.TXT")), {}},
        {"a file for a folder, named in other case", {{L"словари\\МУЗЫКА", "музыка"}},
         NotReadyLog(KindClashLog(L"словари\\МУЗЫКА")), {}},
        {"a file for a folder below folders of the same kind",
         {{L"Resources\\es.lproj\\Help.txt", "ayuda"}, {L"Resources\\es.lproj\\Strings", "strings"}},
         NotReadyLog(KindClashLog(L"Resources\\es.lproj\\Strings")), {}},
        // Only the first is reported.
        {"two clashes", {{L"readme.txt\\", ""}, {L"Словари\\Музыка", "музыка"}}, readmeClash, dictionaryClash},
        {"files for files, folders for folders, new entries in both",
         {{L"README.TXT", "прочти меня"},
          {L"Словари\\МУЗЫКА\\Термины.txt", "новые термины"},
          {L"Словари\\МУЗЫКА\\Новые\\", ""},
          {L"RESOURCES\\es.lproj\\Strings\\Menus.txt", "Файл Правка Вид"},
          {L"RESOURCES\\es.lproj\\Strings\\Dialogs.txt", "Открыть"},
          {L"Examples\\Score.sib", "score"}},
         kReadyLog, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManagedTarget target;
        ASSERT_TRUE(target.Ok());
        ASSERT_TRUE(WriteTree(target.Dir(), sibeliusExtras));
        ASSERT_TRUE(WriteTree(pkg, InFilesFolder(c.files)));
        ASSERT_TRUE(target.WriteChecksums(pkg));
        SetTargetRegistry(target.Dir());
        const FileTree targetBefore = ReadTree(target.Dir());
        const FileTree filesBefore = ReadTree(FilesFolder(pkg)), patchesBefore = ReadTree(PatchesFolder(pkg));
        ResetProgramState();

        const StartupResult result = RunStartup();
        AppendStartupSummary(result);

        EXPECT_EQ(c.log == kReadyLog ? StartupResult::Ready : StartupResult::NotReady, result);
        if (LogText() != c.otherLog) {
            EXPECT_EQ(Utf8(c.log), Utf8(LogText()));
        }
        EXPECT_TRUE(targetBefore == ReadTree(target.Dir())) << DescribeDifferences(targetBefore, ReadTree(target.Dir()));
        EXPECT_TRUE(filesBefore == ReadTree(FilesFolder(pkg)))
            << DescribeDifferences(filesBefore, ReadTree(FilesFolder(pkg)));
        EXPECT_TRUE(patchesBefore == ReadTree(PatchesFolder(pkg)))
            << DescribeDifferences(patchesBefore, ReadTree(PatchesFolder(pkg)));
        RemovePackageFolders();
    }
}
