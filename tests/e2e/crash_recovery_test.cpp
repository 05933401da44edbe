// The next start after an installation that did not end: its undo, or the
// clean-up after its commit, itself ended or failing, meeting a damaged
// journal, a held original or missing rights, and run from another copy of
// the package. Nothing is lost, and what is left is said.
#include "crash_fixture.h"

// A failure in the patching step while every undo fails as well: the log
// names, last first, each change that was not taken back and where the
// originals are kept, and the next start undoes it all.
TEST_F(InstallTransactionTest, UndoThatFailsIsFinishedAtTheNextStart)
{
    const std::vector<std::wstring> &patched = s_.patched;
    struct Case {
        unsigned failAt;
        std::wstring failedFile;
        // The files patching had put in place (or begun to), last first.
        std::vector<std::wstring> replaced;
    } cases[] = {
        // The first swap's record fails, every decoder having run.
        {40, patched[0], {}},
        // The Spanish folder's file moved aside, its new content not put in.
        {45, patched[1], {patched[1], patched[0]}},
    };
    // What the steps before patching changed, last first.
    const std::vector<std::wstring> laidOver = {
        L"Словари\\Музыка\\Термины.txt", L"Словари\\Музыка", L"Словари", L"Sibelius.ini",
        kSpanish + L"Plugins\\Русские\\Транслит.plg", kSpanish + L"Plugins\\Русские", kSpanish + L"Help.txt",
        L"ReadMe-ru.txt", kSpanish.substr(0, kSpanish.size() - 1),
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("change " + std::to_string(c.failAt) + " failed");
        Lay();
        ASSERT_FALSE(HasFatalFailure());
        std::vector<std::wstring> notRestored = c.replaced;
        notRestored.insert(notRestored.end(), laidOver.begin(), laidOver.end());
        std::wstring log = PatchingFailedSteps(c.failedFile) + L"Отменяю изменения...  ошибка!\r\n";
        for (const std::wstring &name : notRestored)
            log += L"** Не удалось вернуть на место " + name + L".\r\n";
        log += L"** Прежние файлы сохранены в папке " + WorkFolder(target_) + L".\r\n\r\n" + kFailedSummary;

        SetupApp faults;
        StartReady(&faults, kFaultsExe, {{L"SIBRU_FAIL_AT", std::to_wstring(c.failAt)}, {L"SIBRU_FAIL_UNDO", L"1"}});
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(faults.PressKey(VK_RETURN));
        ASSERT_TRUE(faults.WaitForLogEnding({kInstalledEnding, kFailedSummary})) << Utf8(faults.Text(IDC_LOG));
        EXPECT_EQ(Utf8(kReadyLog + log), Utf8(faults.Text(IDC_LOG)));
        ExpectInstallOverThenExit(&faults);
        EXPECT_FALSE(Committed());
        ExpectNextStart(false, true);
        if (HasFailure())
            break;
    }
}

// A second fault while the first is being put right. Install is ended after
// its N-th change; then the recovery at the next start is itself ended after
// its K-th change, or that change fails, for every K in turn; then the
// recovery runs once more, undisturbed. Every original must be back, byte
// for byte, empty folders included, or, past the commit, the installation
// must stand complete. N runs over every change from the last decoder's start
// (the swaps of the patched files, the marker, the commit) to the first two
// of the clean-up, and every seventh change besides.
TEST_F(InstallTransactionTest, RecoveryEndedOrFailingAtEveryStepLosesNothing)
{
    DWORD started = GetTickCount();
    unsigned points = 0, pairs = 0, firstCommitted = 0;
    for (unsigned n = 1;; n++) {
        SCOPED_TRACE("Install ended after change " + std::to_string(n));
        if (!InterruptAt(n))
            break;
        ASSERT_FALSE(HasFatalFailure());
        const bool decodersStarted = PatchingBegun() || !WorkFolderLeft();
        const bool committed = Committed();
        if (committed && !firstCommitted)
            firstCommitted = n;
        const bool dense = decodersStarted && (!committed || n < firstCommitted + 2);
        if (!dense && n % 7 != 0)
            continue;
        points++;
        const Snapshot interrupted = Take();
        for (Disturbance d : {Disturbance::Ended, Disturbance::Failing}) {
            pairs += DisturbRecoveryAtEveryChange(interrupted, committed, d, [&] {
                if (committed)
                    ExpectTrees(s_.installed, s_.package);
                else
                    ExpectTrees(s_.shipped, s_.package);
            });
            if (HasFailure())
                return;
        }
    }
    EXPECT_GT(points, 10u);
    printf("Recovery disturbed at each of its changes after %u interruptions of Install: %u runs in %lu s\n", points,
           pairs, (GetTickCount() - started) / 1000);
}

// A journal that cannot be trusted stops the recovery before it changes
// anything: the work folder keeps every original, and the log says why. Once
// the damage is mended the next start undoes the installation. Damage in the
// last record only is what a crash while writing it leaves: that record's
// change was never begun, and the rest is undone.
TEST_F(InstallTransactionTest, DamagedJournalStopsTheRecoveryBeforeAnyChange)
{
    // Ended once the first patched file's swap is in the journal, which then
    // holds every kind of record.
    InterruptWhen(
        [&] {
            const std::vector<JournalChange> changes = JournalChanges(JournalPath());
            return std::any_of(changes.begin(), changes.end(), [&](const JournalChange &c) {
                return c.kind == JournalKind::Replaced && c.arg == s_.patched[0];
            });
        },
        "a patched file was swapped");
    ASSERT_FALSE(HasFatalFailure());
    const Snapshot interrupted = Take();
    const std::string journal = ReadBytesOrEmpty(JournalPath());
    const std::wstring outside = *work_ / L"outside.txt";
    const std::wstring damagedLog =
        NotReadyLog(L"Ищу Sibelius 6...  ок!\r\nОтменяю прерванную установку...  ошибка!\r\n"
                    L"** Журнал прерванной установки повреждён.\r\n"
                    L"** Прежние файлы сохранены в папке " + WorkFolder(target_) + L".\r\n");
    struct Case {
        const char *name;
        std::function<std::string()> journal;   // the journal's bytes; empty: no journal
        bool damaged;
    } cases[] = {
        {"the last record cut short", [&] { return journal + Utf16Bytes(JournalRecordText(JournalKind::FileAdded, 0, L"x.txt").substr(0, 5)); }, false},
        {"zeros after the last record", [&] { return journal + std::string(32, '\0'); }, false},
        {"the last record whole but for its checksum",
         [&] { std::wstring r = JournalRecordText(JournalKind::FileAdded, 0, L"x.txt"); r[r.size() - 3] ^= 1; return journal + Utf16Bytes(r); },
         false},
        {"a byte changed in the second record",
         [&] {
             std::string j = journal;
             j[j.find(Utf16Bytes(L"\r\n")) + 8] ^= 0x20;
             return j;
         },
         true},
        {"a record naming a file outside the Sibelius folder",
         [&] { return journal + Utf16Bytes(JournalRecordText(JournalKind::FileAdded, 0, L"..\\outside.txt")); }, true},
        {"a record naming the work folder itself",
         [&] { return journal + Utf16Bytes(JournalRecordText(JournalKind::FileAdded, 0, JournalIn(L""))); }, true},
        {"a slot outside the package's patches folder",
         [&] { return journal + Utf16Bytes(JournalRecordText(JournalKind::PackageSlot, 0, outside)); }, true},
        {"originals and no journal", [] { return std::string(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PutBack(interrupted);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WriteBytes(outside, "not the installer's"));
        const std::string bytes = c.journal();
        if (bytes.empty())
            ASSERT_TRUE(DeleteFileW(JournalPath().c_str()));
        else
            ASSERT_TRUE(WriteBytes(JournalPath(), bytes));
        const Snapshot damaged = Take();
        std::wstring log;
        DWORD code = RunSilent(kSetupName, {}, &log);
        EXPECT_EQ("not the installer's", ReadBytesOrEmpty(outside));
        if (!c.damaged) {
            EXPECT_EQ(0u, code);
            EXPECT_EQ(Utf8(kRecoveredReadyLog + kInstalledLog), Utf8(log));
            ExpectTrees(s_.installed, s_.package);
            continue;
        }
        EXPECT_EQ(4u, code);
        EXPECT_EQ(Utf8(damagedLog), Utf8(log));
        ExpectTrees(damaged.target, damaged.package);
        // The same start again changes nothing either; with the journal as
        // the installer wrote it, the installation is undone.
        EXPECT_EQ(4u, RunSilent(kSetupName, {}));
        ExpectTrees(damaged.target, damaged.package);
        ASSERT_TRUE(WriteBytes(JournalPath(), journal));
        EXPECT_EQ(Utf8(L"Отменяю прерванную установку...  ок!\r\n"), Utf8(RecoverHere()));
        ExpectTrees(s_.shipped, s_.package);
        if (HasFailure())
            break;
    }
}

// An undo that meets an original held by another program (a virus scanner, a
// backup agent) stops there, and touches nothing that comes before it in the
// journal; the next start goes on from there. Once a file could not be put
// back, undoing the changes before it would bring back the old Spanish folder
// with its own copy of that file, which a later undo of the same record would
// take for the installer's.
TEST_F(InstallTransactionTest, UndoMeetingAHeldOriginalStopsAndResumes)
{
    const std::wstring &held = s_.patched[1];   // in the Spanish folder
    InterruptWhen(
        [&] {
            const std::vector<JournalChange> changes = JournalChanges(JournalPath());
            return !changes.empty() && changes.back().kind == JournalKind::Replaced &&
                   changes.back().arg == s_.patched.back();
        },
        "every patched file was swapped");
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<JournalChange> changes = JournalChanges(JournalPath());
    unsigned number = 0;
    const size_t at = ReplaceLine(changes, held, &number);
    {
        HeldFile scanner(WorkFolder(target_) + L"\\o" + std::to_wstring(number));
        ASSERT_TRUE(scanner.IsHeld());
        std::wstring log;
        EXPECT_EQ(4u, RunSilent(kSetupName, {}, &log));
        EXPECT_EQ(Utf8(UndoStoppedLog(changes, at)), Utf8(log));
        // Nothing before it was undone: the new Spanish folder is still in place.
        EXPECT_EQ("справка", ReadBytesOrEmpty(target_ + L"\\" + kSpanish + L"Help.txt"));
        // Started again while the file is still held: it stops at the same place.
        EXPECT_EQ(4u, RunSilent(kSetupName, {}, &log));
    }
    EXPECT_EQ(Utf8(L"Отменяю прерванную установку...  ок!\r\n"), Utf8(RecoverHere()));
    ExpectTrees(s_.shipped, s_.package);
}

// An undo refused for want of rights says to run setup.exe as administrator:
// the entry in "Programs and Features", made last, in a hive this account
// may not change.
TEST_F(InstallTransactionTest, UndoWithoutRightsAsksForAnAdministrator)
{
    InterruptWhen([&] { return UninstallEntryText() != L"absent"; }, "the entry was made");
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<JournalChange> changes = JournalChanges(JournalPath());
    size_t first = 0;
    while (changes[first].kind != JournalKind::EntryCreated)
        first++;
    std::wstring log;
    EXPECT_EQ(4u, RunSilent(kFaultsExe, {{L"SIBRU_DENY_MACHINE_KEY", L"1"}}, &log));
    EXPECT_EQ(Utf8(UndoStoppedLog(changes, first, L"** Запустите setup.exe от имени администратора.\r\n")), Utf8(log));
    EXPECT_EQ(Utf8(L"Отменяю прерванную установку...  ок!\r\n"), Utf8(RecoverHere()));
    ExpectTrees(s_.shipped, s_.package);
}

// After the commit the installation is complete: a clean-up that cannot
// finish yet (the work folder held by a scanner, so that it cannot become the
// backup) is no reason to stop. The start-up says what is left and goes on to
// find the translation installed; the next start finishes the clean-up.
TEST_F(InstallTransactionTest, CleanUpHeldOpenLetsTheStartUpGoOn)
{
    InterruptWhen([&] { return Committed(); }, "the commit");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WorkFolderLeft());
    const std::wstring name = WorkFolder(L"");
    {
        // Open, letting others read and write in it but not rename it.
        ObjectHandle scanner(CreateFileW(WorkFolder(target_).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        ASSERT_TRUE(scanner.IsValid());
        std::wstring log;
        EXPECT_EQ(1u, RunSilent(kSetupName, {}, &log));
        EXPECT_EQ(Utf8(AfterTargetFound(L"Завершаю прерванную установку...  ошибка!\r\n** Не удалось переименовать " +
                                            name + L".\r\n** Папка " + name + L" занята другой программой.\r\n",
                                        kAlreadyInstalledLog)),
                  Utf8(log));
        EXPECT_TRUE(WorkFolderLeft());
    }
    std::wstring log;
    EXPECT_EQ(1u, RunSilent(kSetupName, {}, &log));
    EXPECT_EQ(Utf8(AlreadyInstalledLog(true)), Utf8(log));
    ExpectTrees(s_.installed, s_.package);
}

// An installation ended while its decoders ran is undone by a start from
// another unpacked copy of the package, the first one deleted: nothing of the
// undo depends on the package. The new copy then installs.
TEST_F(InstallTransactionTest, AnEndedInstallIsUndoneFromAnotherPackageCopy)
{
    Lay();
    ASSERT_FALSE(HasFatalFailure());
    InterruptWhen([&] { return PatchingBegun(); }, "the patching step began");
    ASSERT_FALSE(HasFatalFailure());
    RemoveTree(package_);
    package_ = *work_ / L"Другая копия перевода";
    ASSERT_TRUE(WriteTree(package_, s_.package));
    std::wstring log;
    EXPECT_EQ(0u, RunSilent(kSetupName, {}, &log));
    EXPECT_EQ(Utf8(kRecoveredReadyLog + kInstalledLog), Utf8(log));
    ExpectTrees(s_.installed, s_.package);
}
