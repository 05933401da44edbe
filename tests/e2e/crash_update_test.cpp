// The update as one transaction: setup_faults.exe ended from outside at every
// change of an update from the scenario's translation to its newer version,
// and the recovery at the next start itself ended or failing. Each time the
// target holds the older translation byte for byte as before the update, its
// backup included, or the newer one with its own backup, never a mixture; the
// next start's log, the target and the package are compared whole, and so is
// the entry in "Programs and Features".
#include "crash_fixture.h"

namespace {

// The start-up that finds the older translation installed and the newer
// package beside setup.exe, and the last line of a successful update.
const std::wstring kUpdateReadyLog = UpdateReadyLog(UpdateFrom(FromUtf8(kPackageVersion), FromUtf8(kNewerVersion)));
const std::wstring kUpdatedSummary = UpdatedLog(FromUtf8(kNewerVersion));
const std::wstring kUpdatedEnding = kUpdatedSummary.substr(kUpdatedSummary.rfind(L"\r\n", kUpdatedSummary.size() - 3) + 2);
const std::wstring kRecovered = L"Отменяю прерванную установку...  ок!\r\n";

} // namespace

// The update runs on what the installation tests lay, installed by the
// release setup.exe, with the newer package in a folder of its own.
class UpdateTransactionTest : public InstallTransactionTest {
protected:
    UpdateTransactionTest()
        : settings_(s_.installed.at(L"Sibelius.ini") + "; мои настройки"),
          added_(WithFolders({{kAddedFolder + L"\\" + kSpanish + L"Plugins\\Мой модуль.plg", "мой"},
                              {kAddedFolder + L"\\Sibelius.ini", settings_}}))
    {
    }

    // The older translation installed; someone's plug-in in its Spanish
    // folder and their own settings in its Sibelius.ini, which the update
    // moves aside before it takes the older translation away; package_ then
    // names the newer package. All of it, the entry included, in before_.
    void LayInstalled()
    {
        Lay();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(0u, RunSilent(kSetupName, {}));
        ASSERT_TRUE(WriteBytes(target_ + L"\\" + kSpanish + L"Plugins\\Мой модуль.plg", "мой"));
        ASSERT_TRUE(WriteBytes(target_ + L"\\Sibelius.ini", settings_));
        package_ = *work_ / L"Russian translation 1.5.0";
        ASSERT_TRUE(WriteTree(package_, s_.newerPackage));
        before_ = Take();
    }

    // The lines of a successful update, which moves two files aside.
    std::wstring UpdatedLines() const
    {
        return UpdatedLog(FromUtf8(kNewerVersion), AddedFilesMoved(2, target_ + L"\\" + kAddedFolder));
    }

    // The target as the update leaves it, compared whole: the newer
    // translation with its backup, and what someone added or edited moved
    // aside; the package as it was; one entry in "Programs and Features",
    // the machine's, with the newer version.
    void ExpectUpdated() const
    {
        const FileTree targetNow = ReadTree(target_), packageNow = ReadTree(package_);
        const FileTree expected =
            WithOlderEntryKept(Overlay(WithItsBackup(s_.updated, s_.newerPatchTime, kNewerVersion), added_), targetNow);
        EXPECT_TRUE(expected == targetNow) << "target:\n" << DescribeDifferences(expected, targetNow);
        EXPECT_TRUE(s_.newerPackage == packageNow) << "package:\n" << DescribeDifferences(s_.newerPackage, packageNow);
        const std::wstring entry = UninstallEntryText();
        EXPECT_EQ(Utf8(UninstallEntryFor(target_, EstimatedKbIn(entry), kNewerVersion)), Utf8(entry));
        EXPECT_EQ("absent", Utf8(UninstallEntryText(HKEY_CURRENT_USER)));
    }

    // The update takes the older translation's entry over: the one record
    // of its backup's journal that does, and its original there, which
    // holds the entry's values as they were before the update, added to
    // `expected` from what the target holds `now`.
    FileTree WithOlderEntryKept(FileTree expected, const FileTree &now) const
    {
        const std::wstring backup = BackupFolder(L"") + L"\\";
        unsigned takeovers = 0;
        for (const JournalChange &change : JournalChanges(BackupFolder(target_) + L"\\" + kJournalName)) {
            if (change.kind != JournalKind::EntryTakenOver)
                continue;
            takeovers++;
            const std::wstring original = backup + L"o" + std::to_wstring(change.number);
            auto kept = now.find(original);
            if (kept == now.end()) {
                ADD_FAILURE() << "the older entry's values are not kept as " << Utf8(original);
                continue;
            }
            EXPECT_EQ(Utf8(before_.entry), Utf8(SavedEntryText(kept->second)));
            expected[original] = kept->second;
        }
        EXPECT_EQ(1u, takeovers) << "records of the entry taken over in the backup's journal";
        return expected;
    }

    // The target, the package and the entry exactly as before the update.
    void ExpectAsBefore() const
    {
        const Snapshot now = Take();
        EXPECT_TRUE(before_.target == now.target) << "target:\n" << DescribeDifferences(before_.target, now.target);
        EXPECT_TRUE(before_.package == now.package) << "package:\n"
                                                    << DescribeDifferences(before_.package, now.package);
        EXPECT_EQ(Utf8(before_.entry), Utf8(now.entry));
        EXPECT_EQ("absent", Utf8(UninstallEntryText(HKEY_CURRENT_USER)));
    }

    // What an update ended from outside left: committed when the work
    // folder's journal holds its commit record, or, once the work folder
    // has become the backup, when that records the newer version.
    bool UpdateCommitted() const
    {
        if (WorkFolderLeft())
            return PathPresent(JournalPath()) && ReadJournalAt(JournalPath()).committed;
        return ReadBytesOrEmpty(BackupFolder(target_) + L"\\" + kInstalledVersionName) ==
               VersionRecordText(kNewerVersion);
    }

    // The target and the package put back as they were before the update,
    // and setup_faults.exe's update ended after its n-th change; its exit
    // code, and its log in `log`.
    DWORD EndUpdateAt(unsigned n, std::wstring *log)
    {
        PutBack(before_);
        if (HasFatalFailure())
            return 0;
        return RunSilent(kFaultsExe, {{L"SIBRU_CRASH_AT", std::to_wstring(n)}}, log);
    }

    // The real setup.exe started from the newer package after an update was
    // ended from outside. Before the commit: the older translation back as
    // it was, the start-up ready to update, and «Обновить» then
    // updates. After it: the clean-up finished, and the marker check finds
    // the newer translation installed.
    void ExpectNextStart(bool committed, bool cleanUpLeft) const
    {
        SetupApp app;
        ASSERT_TRUE(NoCopyRunning()) << "an earlier copy still runs";
        ASSERT_TRUE(app.Start(PackagePath(kSetupFormat, package_), package_)) << app.StartFailure();
        if (committed) {
            EXPECT_EQ(Utf8(AlreadyInstalledLog(cleanUpLeft)), Utf8(app.Text(IDC_LOG)));
            ExpectUpdated();
        } else {
            const std::wstring recovered = AfterTargetFound(kRecovered, kUpdateReadyLog);
            ASSERT_EQ(Utf8(recovered), Utf8(app.Text(IDC_LOG)));
            ExpectAsBefore();
            EXPECT_EQ(Utf8(L"Обновить"), Utf8(app.Text(IDC_INSTALL)));
            ASSERT_TRUE(app.IsEnabled(IDC_INSTALL));
            ASSERT_EQ(IDC_INSTALL, app.FocusId());
            ASSERT_TRUE(app.PressKey(VK_RETURN));
            ASSERT_TRUE(app.WaitForLogEnding({kUpdatedEnding, kUnchangedLine, kUpdateFailedSummary}))
                << Utf8(app.Text(IDC_LOG));
            EXPECT_EQ(Utf8(recovered + UpdatedLines()), Utf8(app.Text(IDC_LOG)));
            ExpectUpdated();
        }
        ExpectInstallOverThenExit(&app);
    }

    const std::string settings_;
    const FileTree added_;   // what the update moves aside, where it puts it
    Snapshot before_;        // the target with the older translation, the newer package, the entry
};

// setup_faults.exe ends its own process right after the N-th change of the
// update, for every N in turn until the update finishes first. Each time
// the real setup.exe then puts the older translation back (or, past the
// commit, finishes the clean-up) and, when put back, updates. A removal
// after an update gives Sibelius 6 back as shipped.
TEST_F(UpdateTransactionTest, UpdateEndedAtEveryChangeIsUndoneOrFinished)
{
    DWORD started = GetTickCount();
    LayInstalled();
    ASSERT_FALSE(HasFatalFailure());
    unsigned n = 1;
    EndsInTurn ends;
    for (;; n++) {
        SCOPED_TRACE("ended after change " + std::to_string(n));
        std::wstring log;
        const DWORD code = EndUpdateAt(n, &log);
        ASSERT_FALSE(HasFatalFailure());
        if (code != kCrashExitCode) {
            // The update made fewer than n changes: the loop has been through all.
            EXPECT_EQ(0u, code);
            EXPECT_EQ(Utf8(kUpdateReadyLog + UpdatedLines()), Utf8(log));
            ExpectUpdated();
            break;
        }
        EXPECT_EQ(Utf8(kUpdateReadyLog), Utf8(log.substr(0, kUpdateReadyLog.size())));

        const bool committed = UpdateCommitted(), cleanUpLeft = WorkFolderLeft();
        ends.Note(n, committed, cleanUpLeft);
        ExpectNextStart(committed, cleanUpLeft);
        if (HasFailure())
            break;
    }
    const unsigned covered = n - 1;
    EXPECT_GT(covered, 60u) << "an update makes an installation's changes and more: the count is broken";
    ends.ExpectAllSeen(covered);

    // The release setup.exe's unattended update, then the removal, which
    // gives Sibelius 6 back as shipped; what was moved aside stays.
    PutBack(before_);
    ASSERT_FALSE(HasFatalFailure());
    std::wstring log;
    EXPECT_EQ(0u, RunSilent(kSetupName, {}, &log));
    EXPECT_EQ(Utf8(kUpdateReadyLog + UpdatedLines()), Utf8(log));
    ExpectUpdated();
    EXPECT_EQ(0u, RunSilent(kSetupName, {}, &log, L"/UNINSTALL"));
    EXPECT_EQ(Utf8(kRemovalReadyLog + kRemovedLog), Utf8(log));
    const FileTree expected = Overlay(s_.shipped, added_), targetNow = ReadTree(target_);
    EXPECT_TRUE(expected == targetNow) << DescribeDifferences(expected, targetNow);
    EXPECT_EQ("absent", Utf8(UninstallEntryText()));
    printf("The update ended after each of its %u changes in turn (the commit at change %u), in %lu s\n", covered,
           ends.FirstCommitted(), (GetTickCount() - started) / 1000);
    RecordProperty("changes", static_cast<int>(covered));
}

// A second fault while the first is put right. The update is ended after its
// N-th change; then the recovery at the next start is itself ended after its
// K-th change, or that change fails, for every K in turn; then the recovery
// runs once more, undisturbed. The older translation must be back as it was,
// or, past the commit, the newer one stand complete. N is the last change of
// the update's first step (whose undo takes back every kind of change that
// took the older translation away: the files moved aside, the older
// translation set aside, Sibelius 6's originals put back from its backup),
// the last before the commit (whose undo takes back all of them), the commit
// and the change after it (the clean-up, which deletes the older translation
// and its backup), and every 17th change besides. InstallTransactionTest's
// own proof disturbs the undo of Install's steps more densely.
TEST_F(UpdateTransactionTest, RecoveryEndedOrFailingAtEveryStepLosesNothing)
{
    DWORD started = GetTickCount();
    LayInstalled();
    ASSERT_FALSE(HasFatalFailure());
    unsigned points = 0, runs = 0, firstCommitted = 0;
    auto disturb = [&](const Snapshot &interrupted, bool committed) {
        points++;
        for (Disturbance d : {Disturbance::Ended, Disturbance::Failing}) {
            runs += DisturbRecoveryAtEveryChange(interrupted, committed, d, [&] {
                if (committed)
                    ExpectUpdated();
                else
                    ExpectAsBefore();
            });
            if (HasFailure())
                return;
        }
    };
    // The update ended after the change before, and whether that was in
    // its first step.
    Snapshot previous;
    bool previousSettingAside = false;
    for (unsigned n = 1;; n++) {
        SCOPED_TRACE("update ended after change " + std::to_string(n));
        std::wstring log;
        const DWORD code = EndUpdateAt(n, &log);
        ASSERT_FALSE(HasFatalFailure());
        if (code != kCrashExitCode)
            break;
        const Snapshot interrupted = Take();
        const bool committed = UpdateCommitted();
        // The log tells the step the update was ended in.
        const bool settingAside = log.find(L"Подготавливаю установку") == std::wstring::npos;
        if ((previousSettingAside && !settingAside) || (committed && !firstCommitted)) {
            SCOPED_TRACE("the change before");
            disturb(previous, false);
        }
        if (committed && !firstCommitted)
            firstCommitted = n;
        if ((committed && n < firstCommitted + 2) || n % 17 == 0)
            disturb(interrupted, committed);
        if (HasFailure())
            return;
        previous = interrupted;
        previousSettingAside = settingAside;
    }
    EXPECT_GT(points, 8u);
    printf("Recovery disturbed at each of its changes after %u interruptions of the update: %u runs in %lu s\n",
           points, runs, (GetTickCount() - started) / 1000);
}
