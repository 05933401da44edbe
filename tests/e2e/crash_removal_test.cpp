// The removal of a complete installation, by setup.exe /UNINSTALL and through
// the window: Sibelius 6 given back as it was, what would stop it found before
// its first change, and a removal ended or failing part-way finished by the
// next start.
#include "crash_fixture.h"

// The removal runs on what the installation tests lay and install.
class RemovalTest : public InstallTransactionTest {};

namespace {

const std::wstring kUninstall = L"/UNINSTALL";
// Without the window, there is no button to press again.
const std::wstring kCloseSibelius = L"** Закройте Sibelius 6 и запустите setup.exe ещё раз.\r\n";
const std::wstring kRunAsAdmin = L"** Запустите setup.exe от имени администратора.\r\n";

// What a removal stopped before its first change says after its step's line.
std::wstring RemovalRefused(const std::wstring &why)
{
    return kRemovalReadyLog + L"Удаляю русский перевод...  ошибка!\r\n" + why +
           L"\r\nНе удалось удалить русский перевод.\r\nSibelius 6 остался в прежнем состоянии.\r\n";
}

} // namespace

// Installed, then removed by setup.exe /S /UNINSTALL: Sibelius 6 is back byte
// for byte, the entry in "Programs and Features" gone, what someone added
// since kept aside, and a fresh package installs again. What would stop the
// removal stops it before any change: no translation, a backup that cannot
// give the originals back, a translated file held or read-only.
TEST_F(RemovalTest, RemovalGivesSibeliusBackAsItWas)
{
    struct Case {
        const char *name;
        bool install;
        std::function<void(const std::wstring &target)> arrange;   // after the installation
        DWORD code;
        std::function<std::wstring(const std::wstring &target)> log;
        FileTree added;   // what the target holds besides Sibelius as shipped, once removed
    };
    auto backupEntry = [](const std::wstring &target, const wchar_t *name) {
        return BackupFolder(target) + L"\\" + name;
    };
    const Case cases[] = {
        {"installed: removed", true, [](const std::wstring &) {}, 0,
         [](const std::wstring &) { return kRemovalReadyLog + kRemovedLog; }, {}},
        {"files added in the translation's folders: kept aside, numbered where a name is taken", true,
         [](const std::wstring &target) {
             ASSERT_TRUE(WriteBytes(target + L"\\" + kSpanish + L"Мои заметки.txt", "заметки"));
             ASSERT_TRUE(CreateDirectoryW((target + L"\\Словари\\Музыка\\Свои").c_str(), nullptr));
             ASSERT_TRUE(WriteBytes(target + L"\\Словари\\Музыка\\Свои\\Термины.txt", "свои"));
             ASSERT_TRUE(WriteBytes(target + L"\\Мой файл.txt", "мой"));
             // Kept by an earlier removal: the new one is numbered.
             ASSERT_TRUE(WriteTree(target, WithFolders({{kAddedFolder + L"\\" + kSpanish + L"Мои заметки.txt", "старые"}})));
         },
         0,
         [](const std::wstring &target) {
             return kRemovalReadyLog + L"Удаляю русский перевод...  ок!\r\n"
                    L"** Файлов, добавленных или изменённых после установки перевода: 3. Они перенесены в папку " +
                    target + L"\\" +
                    kAddedFolder + L".\r\n" + kRemovedSummary;
         },
         WithFolders({{kAddedFolder + L"\\" + kSpanish + L"Мои заметки.txt", "старые"},
                      {kAddedFolder + L"\\" + kSpanish + L"Мои заметки (2).txt", "заметки"},
                      {kAddedFolder + L"\\Словари\\Музыка\\Свои\\Термины.txt", "свои"},
                      {L"Мой файл.txt", "мой"}})},
        {"files the installation wrote, edited since: kept aside, the originals back; one rewritten as it was: "
         "removed",
         true,
         [](const std::wstring &target) {
             ASSERT_TRUE(WriteBytes(target + L"\\Sibelius.ini", "[Settings]\r\nLanguage=ru\r\n"));
             ASSERT_TRUE(WriteBytes(target + L"\\ReadMe-ru.txt", "мои заметки о переводе"));
             ASSERT_TRUE(WriteBytes(target + L"\\" + kSpanish + L"Help.txt", "моя справка"));
             ASSERT_TRUE(WriteBytes(target + L"\\Словари\\Музыка\\Термины.txt", "мои термины"));
             ASSERT_TRUE(WriteBytes(target + L"\\" + kSpanish + L"Plugins\\Русские\\Транслит.plg", "модуль"));
         },
         0,
         [](const std::wstring &target) {
             return kRemovalReadyLog + L"Удаляю русский перевод...  ок!\r\n"
                    L"** Файлов, добавленных или изменённых после установки перевода: 4. Они перенесены в папку " +
                    target + L"\\" + kAddedFolder + L".\r\n" + kRemovedSummary;
         },
         WithFolders({{kAddedFolder + L"\\Sibelius.ini", "[Settings]\r\nLanguage=ru\r\n"},
                      {kAddedFolder + L"\\ReadMe-ru.txt", "мои заметки о переводе"},
                      {kAddedFolder + L"\\" + kSpanish + L"Help.txt", "моя справка"},
                      {kAddedFolder + L"\\Словари\\Музыка\\Термины.txt", "мои термины"}})},
        // Left by an installation whose files have gone since, and taken
        // over by this one: its values come back.
        {"an entry in Programs and Features taken over: deleted all the same", true, [](const std::wstring &) {}, 0,
         [](const std::wstring &) { return kRemovalReadyLog + kRemovedLog; }, {}},
        {"not installed", false, [](const std::wstring &) {}, 1,
         [](const std::wstring &) { return NotReadyLog(L"Ищу Sibelius 6...  ок!\r\n" + kNotInstalledChecks); }, {}},
        {"the marker without a backup", true,
         [](const std::wstring &target) { RemoveTree(BackupFolder(target)); }, 2,
         [](const std::wstring &) { return NotReadyLog(L"Ищу Sibelius 6...  ок!\r\n" + kNoBackupChecks); }, {}},
        {"the backup's journal damaged", true,
         [&](const std::wstring &target) {
             std::string journal = ReadBytesOrEmpty(backupEntry(target, L"journal"));
             ASSERT_GT(journal.size(), 40u);
             journal[30] ^= 0x20;
             ASSERT_TRUE(WriteBytes(backupEntry(target, L"journal"), journal));
         },
         2, [](const std::wstring &) { return NotReadyLog(L"Ищу Sibelius 6...  ок!\r\n" + kNoBackupChecks); }, {}},
        {"an original missing from the backup: named, with where it belongs", true,
         [&](const std::wstring &target) {
             unsigned number = 0;
             ReplaceLine(JournalChanges(backupEntry(target, L"journal")), L"Sibelius.ini", &number);
             RemoveTree(backupEntry(target, (L"o" + std::to_wstring(number)).c_str()));
         },
         2,
         [&](const std::wstring &target) {
             unsigned number = 0;
             ReplaceLine(JournalChanges(backupEntry(target, L"journal")), L"Sibelius.ini", &number);
             return NotReadyLog(L"Ищу Sibelius 6...  ок!\r\nПроверяю установленный перевод...  ошибка!\r\n"
                                L"** Не найдена сохранённая копия Sibelius.ini: её место — " +
                                backupEntry(target, (L"o" + std::to_wstring(number)).c_str()) + L".\r\n" +
                                kNoBackupChecks.substr(kNoBackupChecks.find(L"** ")));
         },
         {}},
        {"a translated file replaced by a folder: named, nothing changed", true,
         [](const std::wstring &target) {
             ASSERT_TRUE(DeleteFileW((target + L"\\Sibelius.ini").c_str()));
             ASSERT_TRUE(CreateDirectoryW((target + L"\\Sibelius.ini").c_str(), nullptr));
         },
         2,
         [](const std::wstring &) {
             return RemovalRefused(L"** На месте Sibelius.ini в папке Sibelius 6 теперь объект другого вида (файл, "
                                   L"папка или ссылка).\r\n"
                                   L"** Перенесите его из папки Sibelius 6 и запустите удаление ещё раз.\r\n");
         },
         {}},
        {"a file added whose place aside would be too long a path: named, nothing changed", true,
         [](const std::wstring &target) {
             // A path of 254 characters; the name in ASCII, as the Unix file
             // system under Wine counts a name's bytes.
             const std::wstring folder = target + L"\\" + kSpanish;
             ASSERT_TRUE(WriteBytes(folder + std::wstring(254 - folder.size(), L'd'), "моё"));
         },
         2,
         [](const std::wstring &target) {
             const std::wstring folder = target + L"\\" + kSpanish;
             return RemovalRefused(L"** Путь к " + kSpanish + std::wstring(254 - folder.size(), L'd') +
                                   L" в папке для добавленных файлов был бы слишком длинным: сохранить его там "
                                   L"нельзя.\r\n"
                                   L"** Перенесите его из папки Sibelius 6 и запустите удаление ещё раз.\r\n");
         },
         {}},
        {"the backup's own files read-only: made writable, removed", true,
         [&](const std::wstring &target) {
             for (const wchar_t *name : {L"journal", L"created", L"setup.exe"})
                 ASSERT_TRUE(SetFileAttributesW(backupEntry(target, name).c_str(), FILE_ATTRIBUTE_READONLY));
         },
         0, [](const std::wstring &) { return kRemovalReadyLog + kRemovedLog; }, {}},
        {"the list of what was created cut short", true,
         [&](const std::wstring &target) {
             std::string list = ReadBytesOrEmpty(backupEntry(target, L"created"));
             ASSERT_TRUE(WriteBytes(backupEntry(target, L"created"), list.substr(0, list.size() - 8)));
         },
         2, [](const std::wstring &) { return NotReadyLog(L"Ищу Sibelius 6...  ок!\r\n" + kNoBackupChecks); }, {}},
        {"a translated file read-only", true,
         [](const std::wstring &target) {
             ASSERT_TRUE(SetFileAttributesW((target + L"\\Sibelius.ini").c_str(), FILE_ATTRIBUTE_READONLY));
         },
         2,
         [](const std::wstring &) {
             return RemovalRefused(L"** Файл Sibelius.ini только для чтения.\r\n"
                                   L"** Снимите с него атрибут «Только чтение» и повторите попытку.\r\n");
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Lay();
        ASSERT_FALSE(HasFatalFailure());
        const bool takenOver = std::string(c.name).find("taken over") != std::string::npos;
        const std::wstring entryBefore = L"DisplayName = an earlier installation\nNoRemove = dword:1\n";
        if (takenOver) {
            ASSERT_TRUE(SetUninstallEntry(entryBefore));
        }
        if (c.install) {
            ASSERT_EQ(0u, RunSilent(kSetupName, {}));
        }
        c.arrange(target_);
        ASSERT_FALSE(HasFatalFailure());
        const Snapshot before = Take();
        std::wstring log;
        EXPECT_EQ(c.code, RunSilent(kSetupName, {}, &log, kUninstall));
        EXPECT_EQ(Utf8(c.log(target_)), Utf8(log));
        if (c.code != 0) {
            const Snapshot after = Take();
            EXPECT_TRUE(before.target == after.target) << DescribeDifferences(before.target, after.target);
            EXPECT_TRUE(before.package == after.package) << DescribeDifferences(before.package, after.package);
            EXPECT_EQ(Utf8(before.entry), Utf8(after.entry));
            SetFileAttributesW((target_ + L"\\Sibelius.ini").c_str(), FILE_ATTRIBUTE_NORMAL);
            continue;
        }
        const FileTree expected = Overlay(s_.shipped, c.added), targetNow = ReadTree(target_);
        EXPECT_TRUE(expected == targetNow) << DescribeDifferences(expected, targetNow);
        // Every file its own: none shares its data with another file.
        for (const auto &entry : targetNow) {
            if (!entry.first.empty() && entry.first.back() != L'\\') {
                EXPECT_EQ(1u, LinkCount(target_ + L"\\" + entry.first)) << Utf8(entry.first);
            }
        }
        EXPECT_TRUE(s_.package == ReadTree(package_));
        EXPECT_EQ("absent", Utf8(UninstallEntryText()));
        DeleteUninstallEntry();
        // A fresh package installs again.
        if (c.added.empty()) {
            RemoveTree(package_);
            ASSERT_TRUE(WriteTree(package_, s_.package));
            EXPECT_EQ(0u, RunSilent(kSetupName, {}));
            ExpectTrees(s_.installed, s_.package);
        }
        if (HasFailure())
            break;
    }
}

// The entry in "Programs and Features" goes where the account may write it,
// and what a removal changes is checked for rights before anything else. The
// test build refuses the account the right to change keys in HKLM, as
// Windows refuses an account that is not an administrator's, or in HKCU too.
// Installed where only HKCU may be written: the entry is the account's own,
// and the removal with the same rights takes it. Refused both: nothing
// changes, and the log names the key. Installed for the machine, a removal
// without the right to HKLM changes nothing and asks for an administrator.
TEST_F(RemovalTest, TheEntryGoesWhereTheAccountMayWriteIt)
{
    const EnvVar machineDenied{L"SIBRU_DENY_MACHINE_KEY", L"1"}, userDenied{L"SIBRU_DENY_USER_KEY", L"1"};
    const std::wstring machineKey = L"HKLM\\" + std::wstring(kUninstallRegistryKey);
    const std::wstring noKeyRights = L"** Нет прав на запись в раздел реестра " + machineKey + L".\r\n" + kRunAsAdmin;
    std::wstring log;

    // Neither: refused before the first change.
    Lay();
    ASSERT_FALSE(HasFatalFailure());
    Snapshot before = Take();
    EXPECT_EQ(2u, RunSilent(kFaultsExe, {machineDenied, userDenied}, &log));
    EXPECT_EQ(Utf8(kReadyLog + L"Подготавливаю установку русского перевода...  ошибка!\r\n" + noKeyRights + kNothingChanged),
              Utf8(log));
    Snapshot after = Take();
    EXPECT_TRUE(before.target == after.target) << DescribeDifferences(before.target, after.target);
    EXPECT_TRUE(before.package == after.package) << DescribeDifferences(before.package, after.package);
    EXPECT_EQ("absent", Utf8(UninstallEntryText(HKEY_LOCAL_MACHINE)));
    EXPECT_EQ("absent", Utf8(UninstallEntryText(HKEY_CURRENT_USER)));

    // HKCU only: the account's own entry, and a removal that takes it.
    EXPECT_EQ(0u, RunSilent(kFaultsExe, {machineDenied}, &log));
    EXPECT_EQ(Utf8(kReadyLog + kInstalledLog), Utf8(log));
    const std::wstring entry = UninstallEntryText(HKEY_CURRENT_USER);
    EXPECT_EQ(Utf8(UninstallEntryFor(target_, EstimatedKbIn(entry), kPackageVersion)), Utf8(entry));
    EXPECT_EQ("absent", Utf8(UninstallEntryText(HKEY_LOCAL_MACHINE)));
    EXPECT_EQ(0u, RunSilent(kFaultsExe, {machineDenied}, &log, kUninstall));
    EXPECT_EQ(Utf8(kRemovalReadyLog + kRemovedLog), Utf8(log));
    ExpectTrees(s_.shipped, s_.package);
    EXPECT_EQ("absent", Utf8(UninstallEntryText(HKEY_CURRENT_USER)));

    // The machine's entry, and a removal that may not delete it.
    Lay();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(0u, RunSilent(kSetupName, {}));
    before = Take();
    EXPECT_EQ(2u, RunSilent(kFaultsExe, {machineDenied}, &log, kUninstall));
    EXPECT_EQ(Utf8(NotReadyLog(L"Ищу Sibelius 6...  ок!\r\nПроверяю установленный перевод...  ошибка!\r\n" + noKeyRights)),
              Utf8(log));
    after = Take();
    EXPECT_TRUE(before.target == after.target) << DescribeDifferences(before.target, after.target);
    EXPECT_EQ(Utf8(before.entry), Utf8(after.entry));
    EXPECT_EQ(0u, RunSilent(kSetupName, {}, &log, kUninstall));
    ExpectTrees(s_.shipped, s_.package);
}

// Run elevated (under Wine every process is), a removal acts on nothing in a
// backup that others could have changed: with the folder, its setup.exe or
// its journal open to everyone's writes, it stops at its check and changes
// nothing; with the backup's own rights back, it removes. (Wine keeps a
// DACL as the file's Unix permissions, so everyone's write survives.)
TEST_F(RemovalTest, AnElevatedRemovalRefusesABackupOthersCouldChange)
{
    const wchar_t *const parts[] = {L"", L"\\setup.exe", L"\\journal"};
    for (const wchar_t *part : parts) {
        SCOPED_TRACE(Utf8(part));
        Lay();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(0u, RunSilent(kSetupName, {}));
        const std::wstring path = BackupFolder(target_) + part;
        PSECURITY_DESCRIPTOR everyone = nullptr, before = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;WD)", SDDL_REVISION_1,
                                                                         &everyone, nullptr));
        std::vector<BYTE> saved(4096);
        DWORD needed = 0;
        ASSERT_TRUE(GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, saved.data(), DWORD(saved.size()),
                                     &needed));
        ASSERT_TRUE(SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, everyone));
        LocalFree(everyone);
        const Snapshot installed = Take();
        std::wstring log;
        EXPECT_EQ(2u, RunSilent(kSetupName, {}, &log, kUninstall));
        EXPECT_EQ(Utf8(NotReadyLog(L"Ищу Sibelius 6...  ок!\r\nПроверяю установленный перевод...  ошибка!\r\n** " +
                                   path +
                                   L" могли изменить другие пользователи: удалять перевод с правами администратора "
                                   L"небезопасно.\r\n")),
                  Utf8(log));
        const Snapshot after = Take();
        EXPECT_TRUE(installed.target == after.target) << DescribeDifferences(installed.target, after.target);
        EXPECT_EQ(Utf8(installed.entry), Utf8(after.entry));
        before = saved.data();
        ASSERT_TRUE(SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, before));
        EXPECT_EQ(0u, RunSilent(kSetupName, {}, &log, kUninstall));
        EXPECT_EQ(Utf8(kRemovalReadyLog + kRemovedLog), Utf8(log));
        ExpectTrees(s_.shipped, s_.package);
        if (HasFailure())
            break;
    }
}

// A translated file held by another program stops the removal before its
// first change, as it stops Install; once it is let go, the removal succeeds.
TEST_F(RemovalTest, RemovalMeetingAHeldFileChangesNothing)
{
    Lay();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(0u, RunSilent(kSetupName, {}));
    const Snapshot installed = Take();
    {
        HeldFile sibelius(target_ + L"\\" + s_.patched[0]);
        ASSERT_TRUE(sibelius.IsHeld());
        std::wstring log;
        EXPECT_EQ(6u, RunSilent(kSetupName, {}, &log, kUninstall));
        EXPECT_EQ(Utf8(RemovalRefused(L"** Файл " + s_.patched[0] + L" занят другой программой.\r\n" + kCloseSibelius)),
                  Utf8(log));
        const Snapshot after = Take();
        EXPECT_TRUE(installed.target == after.target) << DescribeDifferences(installed.target, after.target);
        EXPECT_EQ(Utf8(installed.entry), Utf8(after.entry));
    }
    std::wstring log;
    EXPECT_EQ(0u, RunSilent(kSetupName, {}, &log, kUninstall));
    EXPECT_EQ(Utf8(kRemovalReadyLog + kRemovedLog), Utf8(log));
    ExpectTrees(s_.shipped, s_.package);
}

// setup_faults.exe /UNINSTALL ends its own process right after the N-th
// change of the removal, for every N in turn until the removal finishes
// first. The next start, of setup.exe /UNINSTALL or of a fresh package's
// setup.exe, finishes the removal: Sibelius 6 is as shipped, a file someone
// added in the translated Spanish folder kept aside, and the fresh package
// installs.
TEST_F(RemovalTest, RemovalEndedAtEveryChangeIsFinished)
{
    DWORD started = GetTickCount();
    Lay();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(0u, RunSilent(kSetupName, {}));
    // Someone's plug-in in the translated folder, and their own settings in
    // the translated Sibelius.ini: both kept aside, whatever change the
    // removal is ended at.
    const std::string settings = s_.installed.at(L"Sibelius.ini") + "; мои настройки";
    ASSERT_TRUE(WriteBytes(target_ + L"\\" + kSpanish + L"Plugins\\Мой модуль.plg", "мой"));
    ASSERT_TRUE(WriteBytes(target_ + L"\\Sibelius.ini", settings));
    const FileTree added = WithFolders({{kAddedFolder + L"\\" + kSpanish + L"Plugins\\Мой модуль.plg", "мой"},
                                        {kAddedFolder + L"\\Sibelius.ini", settings}});
    const Snapshot installed = Take();
    const std::wstring journal = BackupFolder(target_) + L"\\journal";
    const std::wstring moved = L"** Файлов, добавленных или изменённых после установки перевода: 2. Они перенесены в "
                               L"папку " + target_ + L"\\" + kAddedFolder + L".\r\n";
    unsigned n = 1;
    for (;; n++) {
        SCOPED_TRACE("ended after change " + std::to_string(n));
        PutBack(installed);
        ASSERT_FALSE(HasFatalFailure());
        std::wstring log;
        DWORD code = RunSilent(kFaultsExe, {{L"SIBRU_CRASH_AT", std::to_wstring(n)}}, &log, kUninstall);
        if (code == 0) {
            EXPECT_EQ(Utf8(kRemovalReadyLog + L"Удаляю русский перевод...  ок!\r\n" + moved + kRemovedSummary), Utf8(log));
            ExpectTrees(s_.shipped, s_.package, added);
            break;
        }
        ASSERT_EQ(kCrashExitCode, code);
        // The file is moved first; the start that finishes the removal names
        // its folder, whichever part moved it. A removal asked for and
        // finished there ends as one that succeeded.
        const bool resumes = PathPresent(journal);
        const std::wstring resumed = resumes ? kRemovalResumed + moved : L"";
        if (n % 2) {
            EXPECT_EQ(resumes ? 0u : 1u, RunSilent(kSetupName, {}, &log, kUninstall));
            EXPECT_EQ(Utf8(resumes ? L"Ищу Sibelius 6...  ок!\r\n" + resumed + kRemovedSummary
                                   : NotReadyLog(L"Ищу Sibelius 6...  ок!\r\n" + kNotInstalledChecks)),
                      Utf8(log));
            ExpectTrees(s_.shipped, s_.package, added);
        } else {
            RemoveTree(package_);
            ASSERT_TRUE(WriteTree(package_, s_.package));
            EXPECT_EQ(0u, RunSilent(kSetupName, {}, &log));
            EXPECT_EQ(Utf8(AfterTargetFound(resumed, kReadyLog) + kInstalledLog), Utf8(log));
            ExpectTrees(s_.installed, s_.package, added);
        }
        if (HasFailure())
            break;
    }
    EXPECT_GT(n, 10u) << "the removal makes more changes than that: the count is broken";
    printf("The removal ended after each of its %u changes in turn, in %lu s\n", n - 1,
           (GetTickCount() - started) / 1000);
}

// A change of the removal that fails stops it there: the log names, in the
// removal's order, everything not yet put back and where the originals are
// kept, and says that the next start finishes it, which it does. The change
// that fails is every third in turn.
TEST_F(RemovalTest, RemovalFailingPartWayIsFinishedByTheNextStart)
{
    Lay();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(0u, RunSilent(kSetupName, {}));
    const Snapshot installed = Take();
    const std::wstring journal = BackupFolder(target_) + L"\\journal";
    for (unsigned n = 2;; n += 3) {
        SCOPED_TRACE("change " + std::to_string(n) + " failing");
        PutBack(installed);
        ASSERT_FALSE(HasFatalFailure());
        std::wstring log;
        DWORD code = RunSilent(kFaultsExe, {{L"SIBRU_FAIL_AT", std::to_wstring(n)}}, &log, kUninstall);
        if (code == 0)
            break;
        ASSERT_EQ(4u, code) << Utf8(log);
        EXPECT_EQ(Utf8(kRemovalReadyLog + L"Удаляю русский перевод...  ошибка!\r\n" + LeftOfRemoval(journal) +
                       L"** Прежние файлы сохранены в папке " + BackupFolder(target_) +
                       L".\r\n\r\n"
                       L"Не удалось удалить русский перевод.\r\n"),
                  Utf8(log));
        EXPECT_EQ(0u, RunSilent(kSetupName, {}, &log, kUninstall));
        EXPECT_EQ(Utf8(L"Ищу Sibelius 6...  ок!\r\n" + kRemovalResumed + kRemovedSummary), Utf8(log));
        ExpectTrees(s_.shipped, s_.package);
        if (HasFailure())
            break;
    }
}

// What a removal cut short meets when it goes on stops it before it changes
// anything more, named with what to do; once that is done, the next start
// finishes. An original missing from the backup: only the change in flight
// may have put its original back without noting it, any other missing is an
// error, never taken for one put back. A translated file that someone
// replaced by a folder since: the removal could not foresee it.
TEST_F(RemovalTest, AResumedRemovalStopsAtWhatItCannotGetPastUntilItIsDealtWith)
{
    struct Case {
        const char *name;
        // Sets the obstacle up, with the path `original` of Sibelius.ini's
        // original; gives the lines it makes before the changes left and
        // after the backup's line, and how it is dealt with.
        std::function<void(const std::wstring &original, std::wstring *before, std::wstring *after,
                           std::function<void()> *remedy)>
            arrange;
    };
    const std::wstring ini = L"Sibelius.ini";
    const Case cases[] = {
        {"an original missing from the backup",
         [&](const std::wstring &original, std::wstring *before, std::wstring *, std::function<void()> *remedy) {
             const std::string bytes = ReadBytesOrEmpty(original);
             ASSERT_TRUE(DeleteFileW(original.c_str()));
             *before = L"** Не найдена сохранённая копия Sibelius.ini: её место — " + original + L".\r\n";
             *remedy = [original, bytes] { ASSERT_TRUE(WriteBytes(original, bytes)); };
         }},
        {"a translated file replaced by a folder",
         [&](const std::wstring &, std::wstring *, std::wstring *after, std::function<void()> *remedy) {
             const std::wstring path = target_ + L"\\" + ini;
             ASSERT_TRUE(DeleteFileW(path.c_str()));
             ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
             *after = L"** На месте Sibelius.ini в папке Sibelius 6 теперь объект другого вида (файл, папка или "
                      L"ссылка).\r\n"
                      L"** Перенесите его из папки Sibelius 6 и запустите удаление ещё раз.\r\n";
             *remedy = [path] { ASSERT_TRUE(RemoveDirectoryW(path.c_str())); };
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Lay();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(0u, RunSilent(kSetupName, {}));
        ASSERT_EQ(kCrashExitCode, RunSilent(kFaultsExe, {{L"SIBRU_CRASH_AT", L"1"}}, nullptr, kUninstall));
        const std::wstring journal = BackupFolder(target_) + L"\\journal";
        std::wstring inFlight;
        LeftOfRemoval(journal, &inFlight);
        ASSERT_NE(ini, inFlight);
        unsigned number = 0;
        ReplaceLine(JournalChanges(journal), ini, &number);
        std::wstring before, after;
        std::function<void()> remedy;
        c.arrange(BackupFolder(target_) + L"\\o" + std::to_wstring(number), &before, &after, &remedy);
        ASSERT_FALSE(HasFatalFailure());
        const Snapshot stopped = Take();

        std::wstring log;
        EXPECT_EQ(4u, RunSilent(kSetupName, {}, &log, kUninstall));
        EXPECT_EQ(Utf8(NotReadyLog(L"Ищу Sibelius 6...  ок!\r\nПродолжаю удаление перевода...  ошибка!\r\n" + before +
                                   LeftOfRemoval(journal) + L"** Прежние файлы сохранены в папке " +
                                   BackupFolder(target_) + L".\r\n" + after)),
                  Utf8(log));
        if (!before.empty()) {
            const Snapshot now = Take();
            EXPECT_TRUE(stopped.target == now.target) << DescribeDifferences(stopped.target, now.target);
            EXPECT_EQ(Utf8(stopped.entry), Utf8(now.entry));
        }

        remedy();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(0u, RunSilent(kSetupName, {}, &log, kUninstall));
        EXPECT_EQ(Utf8(L"Ищу Sibelius 6...  ок!\r\n" + kRemovalResumed + kRemovedSummary), Utf8(log));
        ExpectTrees(s_.shipped, s_.package);
        if (HasFailure())
            break;
    }
}

// setup.exe /UNINSTALL with its window: the same dialog, its Install button
// reading «Удалить»; pressed, it removes the translation, and is not offered
// again. A window started where nothing is installed offers nothing.
TEST_F(RemovalTest, RemovalThroughTheWindow)
{
    Lay();
    ASSERT_FALSE(HasFatalFailure());
    {
        SetupApp app;
        ASSERT_TRUE(app.Launch(package_ + L"\\" + kSetupName, package_, {}, L"-uninstall") && app.WaitForStartUp())
            << app.StartFailure();
        EXPECT_EQ(Utf8(NotReadyLog(L"Ищу Sibelius 6...  ок!\r\n" + kNotInstalledChecks)), Utf8(app.Text(IDC_LOG)));
        EXPECT_EQ(Utf8(L"Удалить"), Utf8(app.Text(IDC_INSTALL)));
        ExpectInstallOverThenExit(&app);
    }
    ASSERT_EQ(0u, RunSilent(kSetupName, {}));
    SetupApp app;
    ASSERT_TRUE(app.Launch(package_ + L"\\" + kSetupName, package_, {}, L"/Uninstall") && app.WaitForStartUp())
        << app.StartFailure();
    ASSERT_EQ(Utf8(kRemovalReadyLog), Utf8(app.Text(IDC_LOG)));
    EXPECT_EQ(Utf8(L"Удалить"), Utf8(app.Text(IDC_INSTALL)));
    ASSERT_TRUE(app.IsEnabled(IDC_INSTALL));
    ASSERT_EQ(IDC_INSTALL, app.FocusId());
    ASSERT_TRUE(app.PressKey(VK_RETURN));
    ASSERT_TRUE(app.WaitForLogEnding({kRemovedSummary, L"Не удалось удалить русский перевод.\r\n"}))
        << Utf8(app.Text(IDC_LOG));
    EXPECT_EQ(Utf8(kRemovalReadyLog + kRemovedLog), Utf8(app.Text(IDC_LOG)));
    ExpectTrees(s_.shipped, s_.package);
    ExpectInstallOverThenExit(&app);
}
