// A newer translation over an installed older one, through setup.exe under
// Wine: the start-up that tells the versions apart, the update through the
// window and with /S, the user's files kept aside, a newer package that
// fails its checks or its patching step leaving the older translation as it
// was, the entry in "Programs and Features", and the removal after an
// update. Logs, exit codes, trees (the backup included) and the entry are
// compared whole.
#include "crash_fixture.h"
#include "install/uninstall_key.h"

namespace {

const std::wstring kUpdateButton = L"Обновить";

std::wstring Wide(const std::string &version)
{
    return FromUtf8(version);
}

} // namespace

// The scenario installed from one package, and another in the package
// folder: the update's target and package.
class UpdateTest : public InstallTransactionTest {
protected:
    // A fresh target with `installed` installed into it by its setup.exe /S,
    // then `package` in the package folder instead.
    void LayInstalled(const FileTree &installed, const FileTree &package)
    {
        Lay();
        ASSERT_FALSE(HasFatalFailure());
        ReplacePackage(installed);
        ASSERT_FALSE(HasFatalFailure());
        std::wstring log;
        ASSERT_EQ(0u, RunSilent(kSetupName, {}, &log)) << Utf8(log);
        olderEntry_ = EntryValues();
        ReplacePackage(package);
    }

    void ReplacePackage(const FileTree &package) const
    {
        RemoveTree(package_);
        ASSERT_TRUE(WriteTree(package_, package));
    }

    // The target as an update to the newer translation at `version` leaves
    // it: its files with the changed text, the backup of Sibelius as shipped
    // recording `version`, and `added` aside.
    FileTree Updated(const std::string &version, const FileTree &added = {}) const
    {
        FileTree tree = WithItsBackup(s_.updated, s_.newerPatchTime, version);
        // The older installation's entry, which the update wrote over: its
        // values are kept beside the originals, as an installation keeps
        // those of any entry it takes over.
        for (const JournalChange &change : JournalChanges(BackupFolder(target_) + L"\\" + kJournalName)) {
            if (change.kind == JournalKind::EntryTakenOver)
                tree[BackupFolder(L"") + L"\\o" + std::to_wstring(change.number)] = olderEntry_;
        }
        return Overlay(tree, added);
    }

    // The values of the machine's entry now, as the installer keeps those of
    // an entry it takes over.
    static std::string EntryValues()
    {
        HeapBlock saved(0);
        DWORD size = 0;
        EXPECT_TRUE(SaveUninstallValues(EntryScope::Machine, saved, &size));
        return std::string(static_cast<const char *>(saved.Get()), size);
    }

    // After an update: the target whole, the package `package` as it was,
    // and one entry in "Programs and Features", the machine's, that names
    // `version`.
    void ExpectUpdated(const FileTree &package, const std::string &version, const FileTree &added = {}) const
    {
        const FileTree expected = Updated(version, added), targetNow = ReadTree(target_), packageNow = ReadTree(package_);
        EXPECT_TRUE(expected == targetNow) << "target:\n" << DescribeDifferences(expected, targetNow);
        EXPECT_TRUE(package == packageNow) << "package:\n" << DescribeDifferences(package, packageNow);
        const std::wstring entry = UninstallEntryText();
        EXPECT_EQ(Utf8(UninstallEntryFor(target_, EstimatedKbIn(entry), version)), Utf8(entry));
        EXPECT_EQ("absent", Utf8(UninstallEntryText(HKEY_CURRENT_USER)));
    }

    // The target, the package and the entry as `before` holds them.
    void ExpectUnchanged(const Snapshot &before) const
    {
        const Snapshot now = Take();
        EXPECT_TRUE(before.target == now.target) << "target:\n" << DescribeDifferences(before.target, now.target);
        EXPECT_TRUE(before.package == now.package) << "package:\n" << DescribeDifferences(before.package, now.package);
        EXPECT_EQ(Utf8(before.entry), Utf8(now.entry));
    }

    // Starts setup.exe from the package with its window and expects the
    // start-up log `log`: when `ready`, the button reads «Обновить» and is
    // enabled, default and focused; otherwise it is grey and the focus is
    // on Exit.
    void StartWindow(SetupApp *app, const std::wstring &log, bool ready) const
    {
        ASSERT_TRUE(NoCopyRunning()) << "an earlier copy still runs";
        ASSERT_TRUE(app->Start(package_ + L"\\" + kSetupName, package_)) << app->StartFailure();
        ASSERT_EQ(Utf8(log), Utf8(app->Text(IDC_LOG)));
        EXPECT_EQ(ready, app->IsEnabled(IDC_INSTALL));
        if (ready) {
            EXPECT_EQ(Utf8(kUpdateButton), Utf8(app->Text(IDC_INSTALL)));
            EXPECT_EQ(IDC_INSTALL, app->DefaultId());
            EXPECT_EQ(IDC_INSTALL, app->FocusId());
        } else {
            EXPECT_TRUE(WaitUntil([&] { return app->FocusId() == IDC_EXIT; })) << "focus on " << app->FocusId();
        }
    }

    // Exit pressed: the window ends with 0.
    static void ExitWindow(SetupApp *app)
    {
        ASSERT_TRUE(app->Click(IDC_EXIT));
        DWORD code = 99;
        ASSERT_TRUE(app->WaitForExit(&code));
        EXPECT_EQ(0u, code);
    }

    // The entry's values before the update, which it takes over.
    std::string olderEntry_;
};

// The older translation installed, the newer package's setup.exe started:
// the start-up names both versions, and the update, by «Обновить» pressed in
// the window or by /S, leaves the newer translation with a backup of
// Sibelius as shipped and one entry that names the newer version. The
// window offers nothing again and ends with 0; /S ends with 0.
TEST_F(UpdateTest, AnOlderTranslationIsReplacedThroughTheWindowOrUnattended)
{
    const std::wstring ready = UpdateReadyLog(UpdateFrom(Wide(kPackageVersion), Wide(kNewerVersion)));
    const std::wstring updated = UpdatedLog(Wide(kNewerVersion));
    for (const bool window : {true, false}) {
        SCOPED_TRACE(window ? "«Обновить» pressed" : "/S");
        LayInstalled(s_.package, s_.newerPackage);
        ASSERT_FALSE(HasFatalFailure());
        if (window) {
            SetupApp app;
            StartWindow(&app, ready, true);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(app.Click(IDC_INSTALL));
            ASSERT_TRUE(app.WaitForLogEnding({updated, kUpdateFailedSummary, kUnchangedLine}))
                << Utf8(app.Text(IDC_LOG));
            EXPECT_EQ(Utf8(ready + updated), Utf8(app.Text(IDC_LOG)));
            ExpectUpdated(s_.newerPackage, kNewerVersion);
            ExpectInstallOverThenExit(&app);
        } else {
            std::wstring log;
            EXPECT_EQ(0u, RunSilent(kSetupName, {}, &log));
            EXPECT_EQ(Utf8(ready + updated), Utf8(log));
            ExpectUpdated(s_.newerPackage, kNewerVersion);
        }
        if (HasFailure())
            break;
    }
}

// A translated file held by another program stops the update pressed in the
// window before any change: the log says what to do, «Обновить» is offered
// again, and pressed once the file is let go it updates.
TEST_F(UpdateTest, AHeldFileStopsTheUpdateWhichIsOfferedAgain)
{
    const std::wstring ready = UpdateReadyLog(UpdateFrom(Wide(kPackageVersion), Wide(kNewerVersion)));
    const std::wstring stopped = ready + L"Убираю прежнюю версию перевода...  ошибка!\r\n"
                                         L"** Файл SARILib.dll занят другой программой.\r\n"
                                         L"** Закройте Sibelius 6 и нажмите «Обновить» ещё раз.\r\n" +
                                 kUpdateNothingChanged;
    LayInstalled(s_.package, s_.newerPackage);
    ASSERT_FALSE(HasFatalFailure());
    const Snapshot before = Take();
    SetupApp app;
    StartWindow(&app, ready, true);
    ASSERT_FALSE(HasFatalFailure());
    {
        HeldFile sariLib(target_ + L"\\SARILib.dll");
        ASSERT_TRUE(sariLib.IsHeld());
        ASSERT_TRUE(app.Click(IDC_INSTALL));
        ASSERT_TRUE(app.WaitForLogEnding({kUpdateFailedSummary, kUnchangedLine})) << Utf8(app.Text(IDC_LOG));
        EXPECT_EQ(Utf8(stopped), Utf8(app.Text(IDC_LOG)));
        EXPECT_TRUE(WaitUntil([&] { return app.IsEnabled(IDC_INSTALL); }));
        EXPECT_EQ(IDC_INSTALL, app.FocusId());
        EXPECT_EQ(Utf8(kUpdateButton), Utf8(app.Text(IDC_INSTALL)));
    }
    ExpectUnchanged(before);
    ASSERT_TRUE(app.Click(IDC_INSTALL));
    const std::wstring updated = UpdatedLog(Wide(kNewerVersion));
    // Only success ends this wait: the log still ends as the first attempt left it.
    ASSERT_TRUE(app.WaitForLogEnding({updated})) << Utf8(app.Text(IDC_LOG));
    EXPECT_EQ(Utf8(stopped + updated), Utf8(app.Text(IDC_LOG)));
    ExpectUpdated(s_.newerPackage, kNewerVersion);
    ExpectInstallOverThenExit(&app);
}

// An update pressed in the window whose patching step fails is undone: the
// log names the file and the decoder's words, the older translation and its
// backup are back byte for byte, and «Обновить» is not offered again.
TEST_F(UpdateTest, AFailedUpdateInTheWindowIsUndone)
{
    const std::wstring ready = UpdateReadyLog(UpdateFrom(Wide(kPackageVersion), Wide(kNewerVersion)));
    LayInstalled(s_.package, s_.newerPackage);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WriteBytes(package_ + L"\\" + Delta(L"SARILib.dll"), "not a VCDIFF delta at all"));
    const Snapshot before = Take();
    SetupApp app;
    StartWindow(&app, ready, true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(app.Click(IDC_INSTALL));
    ASSERT_TRUE(app.WaitForLogEnding({kUpdateFailedSummary, kUnchangedLine})) << Utf8(app.Text(IDC_LOG));
    EXPECT_EQ(Utf8(ready + kSetAsideOk + PatchingFailedSteps(L"SARILib.dll") + kDeltaRefusedCause + kUpdateRolledBack),
              Utf8(app.Text(IDC_LOG)));
    ExpectUnchanged(before);
    EXPECT_FALSE(WorkFolderLeft());
    ExpectInstallOverThenExit(&app);
}

// What the start-up makes of the installed translation's version and the
// package's, in the window and with /S. The same version: installed
// already, exit 1. An older package: refused, the installed version named,
// exit 1. Versions are compared as numbers, not as text. An installation
// without a version, from an earlier package: older than any, updated. A
// window closed without pressing its button changes nothing.
TEST_F(UpdateTest, TheStartUpComparesTheInstalledVersionWithThePackages)
{
    const FileTree unversioned = WithVersion(s_.package, "");
    const FileTree at1_9 = WithVersion(s_.package, "1.9.0"), at1_10 = WithVersion(s_.package, "1.10.0");
    const FileTree newerAt1_10 = WithVersion(s_.newerPackage, "1.10.0");
    struct Case {
        const char *name;
        const FileTree &installed, &package;
        DWORD code;
        std::wstring startUp;
        std::string updatedTo;   // the version the update records; empty: refused, nothing changed
    };
    const Case cases[] = {
        {"the same version: already installed", s_.package, s_.package, 1, kInstalledWithBackupLog, ""},
        {"an older package: the newer installed version named", s_.newerPackage, s_.package, 1,
         NewerInstalledLog(Wide(kNewerVersion)), ""},
        {"1.9.0 over 1.10.0: older", at1_10, at1_9, 1, NewerInstalledLog(L"1.10.0"), ""},
        {"1.10.0 over 1.9.0: newer, updated", at1_9, newerAt1_10, 0, UpdateReadyLog(UpdateFrom(L"1.9.0", L"1.10.0")),
         "1.10.0"},
        {"an installation without a version: updated", unversioned, s_.newerPackage, 0,
         UpdateReadyLog(UpdateUnversioned(Wide(kNewerVersion))), kNewerVersion},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LayInstalled(c.installed, c.package);
        ASSERT_FALSE(HasFatalFailure());
        const Snapshot before = Take();
        {
            SetupApp app;
            StartWindow(&app, c.startUp, c.code == 0);
            ASSERT_FALSE(HasFatalFailure());
            ExitWindow(&app);
            ASSERT_FALSE(HasFatalFailure());
        }
        ExpectUnchanged(before);
        std::wstring log;
        EXPECT_EQ(c.code, RunSilent(kSetupName, {}, &log));
        if (c.updatedTo.empty()) {
            EXPECT_EQ(Utf8(c.startUp), Utf8(log));
            ExpectUnchanged(before);
        } else {
            EXPECT_EQ(Utf8(c.startUp + UpdatedLog(Wide(c.updatedTo))), Utf8(log));
            ExpectUpdated(c.package, c.updatedTo);
        }
        if (HasFailure())
            break;
    }
}

// Files someone added in the folders the translation made, and files the
// translation wrote that someone edited since, are moved aside to the folder
// a removal keeps them in, under their paths; a folder someone added goes
// whole, numbered where its name is taken there. The log counts what was
// moved, as a removal's does, and names the folder. The newer translation
// writes its own files in their place.
TEST_F(UpdateTest, FilesAddedOrEditedSinceTheInstallationAreKeptAside)
{
    struct Case {
        const char *name;
        std::function<void(const std::wstring &target)> arrange;
        unsigned moved;
        FileTree added;   // what the target holds besides, once updated
    };
    const std::string settings = s_.installed.at(L"Sibelius.ini") + "; мои настройки";
    const Case cases[] = {
        {"a plug-in added, a translated file and a file the translation added edited",
         [&](const std::wstring &target) {
             ASSERT_TRUE(WriteBytes(target + L"\\" + kSpanish + L"Plugins\\Мой модуль.plg", "мой"));
             ASSERT_TRUE(WriteBytes(target + L"\\Sibelius.ini", settings));
             ASSERT_TRUE(WriteBytes(target + L"\\Словари\\Музыка\\Термины.txt", "мои термины"));
         },
         3,
         WithFolders({{kAddedFolder + L"\\" + kSpanish + L"Plugins\\Мой модуль.plg", "мой"},
                      {kAddedFolder + L"\\Sibelius.ini", settings},
                      {kAddedFolder + L"\\Словари\\Музыка\\Термины.txt", "мои термины"}})},
        {"the text the newer version changes, edited; a folder added whose name is taken in the folder aside: "
         "numbered",
         [&](const std::wstring &target) {
             ASSERT_TRUE(WriteBytes(target + L"\\" + kChangedText, "мои заметки о переводе"));
             ASSERT_TRUE(CreateDirectoryW((target + L"\\" + kSpanish + L"Plugins\\Свои").c_str(), nullptr));
             ASSERT_TRUE(WriteBytes(target + L"\\" + kSpanish + L"Plugins\\Свои\\Модуль.plg", "новый"));
             ASSERT_TRUE(WriteTree(target,
                                   WithFolders({{kAddedFolder + L"\\" + kSpanish + L"Plugins\\Свои\\Модуль.plg",
                                                 "старый"}})));
         },
         3,
         WithFolders({{kAddedFolder + L"\\" + kChangedText, "мои заметки о переводе"},
                      {kAddedFolder + L"\\" + kSpanish + L"Plugins\\Свои\\Модуль.plg", "старый"},
                      {kAddedFolder + L"\\" + kSpanish + L"Plugins\\Свои (2)\\Модуль.plg", "новый"}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LayInstalled(s_.package, s_.newerPackage);
        ASSERT_FALSE(HasFatalFailure());
        c.arrange(target_);
        ASSERT_FALSE(HasFatalFailure());
        std::wstring log;
        EXPECT_EQ(0u, RunSilent(kSetupName, {}, &log));
        EXPECT_EQ(Utf8(UpdateReadyLog(UpdateFrom(Wide(kPackageVersion), Wide(kNewerVersion))) +
                       UpdatedLog(Wide(kNewerVersion), AddedFilesMoved(c.moved, target_ + L"\\" + kAddedFolder))),
                  Utf8(log));
        ExpectUpdated(s_.newerPackage, kNewerVersion, c.added);
        if (HasFailure())
            break;
    }
}

// A newer package that fails a check of the start-up changes nothing: not
// ready, exit 2. One whose patching step fails is undone: exit 3. Either
// way the older translation and its backup are as they were, byte for
// byte, and so is the entry. The files check of an update reads Sibelius's
// managed files as shipped, from the backup where the older translation
// replaced them: a checksum of the translated file does not pass, an
// original in the backup altered does not either. A newer package whose
// record of its version is damaged is named damaged, as for an
// installation: it is not taken for the installed version, whose exit code
// would tell a deployment tool that nothing is left to do.
TEST_F(UpdateTest, ANewerPackageThatFailsChangesNothing)
{
    const std::wstring sariLib = L"SARILib.dll";
    const std::wstring versions = kFirstThreeChecks + UpdateFrom(Wide(kPackageVersion), Wide(kNewerVersion));
    const std::wstring ready = UpdateReadyLog(UpdateFrom(Wide(kPackageVersion), Wide(kNewerVersion)));
    auto filesCheckFailed = [&](const std::wstring &cause) { return NotReadyLog(versions + kFilesCheckFailed + cause); };
    // What the update's first step says when what it would change is in
    // the way: nothing has changed yet.
    auto stopped = [&](const std::wstring &why) {
        return ready + L"Убираю прежнюю версию перевода...  ошибка!\r\n" + why + kUpdateNothingChanged;
    };
    std::unique_ptr<HeldFile> held;
    struct Case {
        const char *name;
        std::function<void()> arrange;
        DWORD code;
        std::wstring log;
    };
    const Case cases[] = {
        {"a checksum cut short: not ready",
         [&] { ASSERT_TRUE(WriteBytes(package_ + L"\\" + Checksum(sariLib), "abc")); }, 2,
         filesCheckFailed(L"** Не удалось получить контрольную сумму.\r\n")},
        {"the checksum of the translated file: not ready",
         [&] {
             ASSERT_TRUE(WriteBytes(package_ + L"\\" + Checksum(sariLib), Le32(ReferenceCrc32(s_.installed.at(sariLib)))));
         },
         2, filesCheckFailed(kAltered)},
        {"an original in the backup altered: not ready",
         [&] {
             unsigned number = 0;
             ReplaceLine(JournalChanges(BackupFolder(target_) + L"\\journal"), sariLib, &number);
             const std::wstring original = BackupFolder(target_) + L"\\o" + std::to_wstring(number);
             std::string bytes = ReadBytesOrEmpty(original);
             ASSERT_FALSE(bytes.empty());
             bytes[bytes.size() / 2] ^= 0x20;
             ASSERT_TRUE(WriteBytes(original, bytes));
         },
         2, filesCheckFailed(kAltered)},
        {"a delta that is none: undone",
         [&] { ASSERT_TRUE(WriteBytes(package_ + L"\\" + Delta(sariLib), "not a VCDIFF delta at all")); }, 3,
         ready + kSetAsideOk + PatchingFailedSteps(sariLib) + kDeltaRefusedCause + kUpdateRolledBack},
        {"a translated file held by another program: stopped before any change",
         [&] {
             held.reset(new HeldFile(target_ + L"\\" + sariLib));
             ASSERT_TRUE(held->IsHeld());
         },
         6,
         stopped(L"** Файл SARILib.dll занят другой программой.\r\n"
                 L"** Закройте Sibelius 6 и запустите setup.exe ещё раз.\r\n")},
        {"a translated file read-only: stopped before any change",
         [&] { ASSERT_TRUE(SetFileAttributesW((target_ + L"\\Sibelius.ini").c_str(), FILE_ATTRIBUTE_READONLY)); }, 2,
         stopped(L"** Файл Sibelius.ini только для чтения.\r\n"
                 L"** Снимите с него атрибут «Только чтение» и повторите попытку.\r\n")},
        {"its record of its version damaged: not ready",
         [&] {
             std::string record = s_.newerPackage.at(kVersionFileEntry);
             record[0] ^= 0x01;
             ASSERT_TRUE(WriteBytes(package_ + L"\\" + kVersionFileEntry, record));
         },
         2, NotReadyLog(kFirstThreeChecks + kFilesCheckFailed + kVersionDamagedCause)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LayInstalled(s_.package, s_.newerPackage);
        ASSERT_FALSE(HasFatalFailure());
        c.arrange();
        ASSERT_FALSE(HasFatalFailure());
        const Snapshot before = Take();
        std::wstring log;
        EXPECT_EQ(c.code, RunSilent(kSetupName, {}, &log));
        EXPECT_EQ(Utf8(c.log), Utf8(log));
        held.reset();
        SetFileAttributesW((target_ + L"\\Sibelius.ini").c_str(), FILE_ATTRIBUTE_NORMAL);
        ExpectUnchanged(before);
        EXPECT_FALSE(WorkFolderLeft());
        // Nothing left for the next start either: it finds the older
        // translation installed.
        ReplacePackage(s_.package);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(1u, RunSilent(kSetupName, {}, &log));
        EXPECT_EQ(Utf8(kInstalledWithBackupLog), Utf8(log));
        if (HasFailure())
            break;
    }
}

// The entry in "Programs and Features" after an update is one entry, with
// the newer version, wherever the older installation's was: the machine's,
// or, where the account could not write the machine's keys then, the
// account's own.
TEST_F(UpdateTest, TheEntryAfterAnUpdateIsOneWithTheNewerVersion)
{
    const std::wstring ready = UpdateReadyLog(UpdateFrom(Wide(kPackageVersion), Wide(kNewerVersion)));
    for (const bool machineDenied : {false, true}) {
        SCOPED_TRACE(machineDenied ? "installed as the account's own" : "installed for the machine");
        Lay();
        ASSERT_FALSE(HasFatalFailure());
        std::vector<EnvVar> env;
        if (machineDenied)
            env.push_back({L"SIBRU_DENY_MACHINE_KEY", L"1"});
        ASSERT_EQ(0u, RunSilent(kFaultsExe, env));
        const HKEY root = machineDenied ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        const std::wstring old = UninstallEntryText(root);
        EXPECT_EQ(Utf8(UninstallEntryFor(target_, EstimatedKbIn(old), kPackageVersion)), Utf8(old));
        ReplacePackage(s_.newerPackage);
        ASSERT_FALSE(HasFatalFailure());
        std::wstring log;
        EXPECT_EQ(0u, RunSilent(kSetupName, {}, &log));
        EXPECT_EQ(Utf8(ready + UpdatedLog(Wide(kNewerVersion))), Utf8(log));
        const std::wstring machine = UninstallEntryText(HKEY_LOCAL_MACHINE), user = UninstallEntryText(HKEY_CURRENT_USER);
        EXPECT_TRUE((machine == L"absent") != (user == L"absent")) << "machine's:\n" << Utf8(machine) << "account's:\n"
                                                                 << Utf8(user);
        const std::wstring &entry = machine == L"absent" ? user : machine;
        EXPECT_EQ(Utf8(UninstallEntryFor(target_, EstimatedKbIn(entry), kNewerVersion)), Utf8(entry));
        DeleteUninstallEntry();
        if (HasFailure())
            break;
    }
}

// After an update, the removal "Programs and Features" starts, the backup's
// setup.exe /S /UNINSTALL, gives back Sibelius as shipped, byte for byte,
// and leaves no entry; after two updates in a row as well. What the update
// kept aside of someone's stays where it was put.
TEST_F(UpdateTest, ARemovalAfterAnUpdateGivesSibeliusBackAsShipped)
{
    const FileTree at1_6 = WithVersion(s_.newerPackage, "1.6.0");
    struct Update {
        const FileTree &package;
        std::string version;
    };
    struct Case {
        const char *name;
        std::vector<Update> updates;   // in turn, after the scenario's package
        FileTree userFiles;            // files someone adds before the first, in the translation's folders
    };
    const Case cases[] = {
        {"updated once", {{s_.newerPackage, kNewerVersion}}, {}},
        {"updated twice", {{s_.newerPackage, kNewerVersion}, {at1_6, "1.6.0"}}, {}},
        {"updated twice, a plug-in added before", {{s_.newerPackage, kNewerVersion}, {at1_6, "1.6.0"}},
         {{kSpanish + L"Plugins\\Мой модуль.plg", "мой"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LayInstalled(s_.package, s_.package);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WriteTree(target_, c.userFiles));
        FileTree aside;
        for (const auto &file : c.userFiles)
            aside[kAddedFolder + L"\\" + file.first] = file.second;
        aside = WithFolders(aside);
        std::string installed = kPackageVersion;
        for (const Update &update : c.updates) {
            // Only the first update finds them in the translation's folders.
            const std::wstring moved = installed == kPackageVersion && !c.userFiles.empty()
                                           ? AddedFilesMoved(unsigned(c.userFiles.size()), target_ + L"\\" + kAddedFolder)
                                           : L"";
            olderEntry_ = EntryValues();
            ReplacePackage(update.package);
            ASSERT_FALSE(HasFatalFailure());
            std::wstring log;
            ASSERT_EQ(0u, RunSilent(kSetupName, {}, &log)) << Utf8(log);
            EXPECT_EQ(Utf8(UpdateReadyLog(UpdateFrom(Wide(installed), Wide(update.version))) +
                           UpdatedLog(Wide(update.version), moved)),
                      Utf8(log));
            ExpectUpdated(update.package, update.version, aside);
            installed = update.version;
        }
        const FileTree package = ReadTree(package_);

        // As "Programs and Features" runs it: the backup's own copy, which
        // hands the removal over to a copy of itself in the temporary
        // folder, and waits for it.
        const std::wstring temp = *work_ / L"temp", logPath = *work_ / L"removal.log";
        ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
        const std::wstring backupSetup = BackupFolder(target_) + L"\\" + kSetupCopyName;
        ASSERT_TRUE(NoCopyRunning());
        SetupApp removal;
        ASSERT_TRUE(removal.Launch(backupSetup, work_->Path(), {{L"TMP", temp}, {L"TEMP", temp}},
                                   L"/S /UNINSTALL \"/LOG=" + logPath + L"\""))
            << removal.StartFailure();
        DWORD code = 99;
        ASSERT_TRUE(removal.WaitForExit(&code, kProgramTimeoutMs));
        EXPECT_EQ(0u, code);
        EXPECT_TRUE(WaitUntil([&] { return !PathPresent(BackupFolder(target_)); }));
        ASSERT_TRUE(NoCopyRunning());
        std::wstring transcript;
        EXPECT_EQ("", CheckLogFile(ReadBytesOrEmpty(logPath), {L"\"" + temp + L"\\*", target_, 0u}, &transcript));
        EXPECT_EQ(Utf8(kRemovalReadyLog + kRemovedLog), Utf8(transcript));
        const FileTree expected = Overlay(s_.shipped, aside), targetNow = ReadTree(target_);
        EXPECT_TRUE(expected == targetNow) << DescribeDifferences(expected, targetNow);
        EXPECT_TRUE(package == ReadTree(package_));
        EXPECT_EQ("absent", Utf8(UninstallEntryText(HKEY_LOCAL_MACHINE)));
        EXPECT_EQ("absent", Utf8(UninstallEntryText(HKEY_CURRENT_USER)));
        if (HasFailure())
            break;
    }
}
