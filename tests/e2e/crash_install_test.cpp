// The installation as one transaction, through the real window under Wine:
// setup.exe ended from outside at every point of Install, or meeting a fault,
// leaves Sibelius as it was or, once the installation is complete, installed.
// The next start's log, the target folder and the package are compared whole.
#include "crash_fixture.h"

// setup_faults.exe ends its own process right after the N-th change Install
// makes, for every N in turn until Install finishes first. Each time the real
// setup.exe then puts everything back (or, past the commit, finishes the
// clean-up) and, when put back, installs.
TEST_F(InstallTransactionTest, EndedAtEveryChangeIsUndoneOrFinished)
{
    DWORD started = GetTickCount();
    unsigned n = 1;
    EndsInTurn ends;
    for (;; n++) {
        SCOPED_TRACE("ended after change " + std::to_string(n));
        Lay();
        ASSERT_FALSE(HasFatalFailure());
        SetupApp faults;
        StartReady(&faults, kFaultsExe, {{L"SIBRU_CRASH_AT", std::to_wstring(n)}});
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(faults.PressKey(VK_RETURN));
        ASSERT_TRUE(WaitUntil([&] { return faults.HasEnded() || EndsWith(faults.Text(IDC_LOG), kInstalledEnding); },
                              4 * kDriverTimeoutMs));
        if (!faults.HasEnded()) {
            // Install made fewer than n changes: the loop has been through all.
            EXPECT_EQ(Utf8(kReadyLog + kInstalledLog), Utf8(faults.Text(IDC_LOG)));
            ExpectTrees(s_.installed, s_.package);
            ExpectInstallOverThenExit(&faults);
            break;
        }
        DWORD code = 0;
        ASSERT_TRUE(faults.WaitForExit(&code));
        ASSERT_EQ(kCrashExitCode, code);

        bool committed = Committed(), cleanUpLeft = WorkFolderLeft();
        ends.Note(n, committed, cleanUpLeft);
        ExpectNextStart(committed, cleanUpLeft);
        if (HasFailure())
            break;
    }
    unsigned covered = n - 1;
    EXPECT_GT(covered, 30u) << "Install makes many more changes than that: the count is broken";
    ends.ExpectAllSeen(covered);
    DWORD seconds = (GetTickCount() - started) / 1000;
    printf("Install ended after each of its %u changes in turn (the commit at change %u), in %lu s\n", covered,
           ends.FirstCommitted(), seconds);
    RecordProperty("changes", static_cast<int>(covered));
}

// setup.exe ended from outside while its decoders run: they end with it (the
// job object), and the next start undoes the installation.
TEST_F(InstallTransactionTest, EndedWhileDecodersRunTakesThemAlong)
{
    Lay();
    ASSERT_FALSE(HasFatalFailure());
    // A decoder that takes a minute for each file, then fails.
    ASSERT_TRUE(CopyWithFolders(TestBinDir() + L"\\slow_decoder.exe", PackagePath(kDecoderFormat, package_)));
    for (const std::wstring &name : s_.patched)
        ASSERT_TRUE(WriteBytes(package_ + L"\\" + Delta(name), "60000 1\n"));
    ASSERT_TRUE(ProcessesNamed(kDecoderName.c_str()).empty()) << "a decoder left running by an earlier test";

    SetupApp app;
    StartReady(&app, kSetupName);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(app.PressKey(VK_RETURN));
    // As many decoders as Install runs at a time, one for each processor,
    // each of them started and put in the job: a decoder exists, suspended
    // and outside the job, for a moment before that.
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t running = std::min<size_t>(s_.patched.size(), std::max<DWORD>(system.dwNumberOfProcessors, 1));
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<DWORD> decoders = ProcessesNamed(kDecoderName.c_str());
        return decoders.size() == running && InAJob(decoders) == running;
    })) << ProcessesNamed(kDecoderName.c_str()).size() << " decoders, " << running << " expected";
    ASSERT_TRUE(app.End());
    bool decodersEnded = WaitUntil([] { return ProcessesNamed(kDecoderName.c_str()).empty(); }, 5000);
    EXPECT_TRUE(decodersEnded) << "decoders outlived the installer";
    if (!decodersEnded) {
        for (DWORD id : ProcessesNamed(kDecoderName.c_str())) {
            ObjectHandle left(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
            if (left.IsValid() && TerminateProcess(left.Get(), 1))
                WaitForSingleObject(left.Get(), kDriverTimeoutMs);
        }
    }

    // The real decoder and its deltas back in the package.
    ASSERT_TRUE(WriteTree(package_, s_.package));
    EXPECT_FALSE(Committed());
    ExpectNextStart(false, true);
}

// setup_faults.exe stopped after the N-th change and ended from outside, at
// points spread over the 60 changes Install makes here: in each step, at the
// copy of the installer into the backup and at the record of the version
// there just before the commit, and between the commit and the work folder's
// rename into the backup (change 59).
TEST_F(InstallTransactionTest, EndedFromOutsideIsUndoneOrFinished)
{
    struct Case {
        unsigned pauseAt;
        bool committed;
    } cases[] = {{3, false}, {24, false}, {41, false}, {56, false}, {58, false}, {59, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE("stopped after change " + std::to_string(c.pauseAt));
        Lay();
        ASSERT_FALSE(HasFatalFailure());
        SetupApp faults;
        StartReady(&faults, kFaultsExe, {{L"SIBRU_PAUSE_AT", std::to_wstring(c.pauseAt)}});
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(faults.PressKey(VK_RETURN));
        // Stopped for good once its thread no longer answers; Install's own
        // work lets the window answer between files.
        ASSERT_TRUE(WaitUntil([&] { return !Answers(faults, 2000); }));
        ASSERT_FALSE(faults.HasEnded());
        ASSERT_TRUE(faults.End());
        EXPECT_EQ(c.committed, Committed());
        EXPECT_TRUE(WorkFolderLeft());
        ExpectNextStart(c.committed, true);
        if (HasFailure())
            break;
    }
}

// A delta damaged in the package, for the first, a middle and the last file
// that has one: Install reports the file, puts everything back, and leaves
// the package as it was. The next start is ready, and once the delta is
// whole again Install succeeds. (What would stop Install before its first
// change, a file held or read-only, is ObstacleWindowTest's.)
TEST_F(InstallTransactionTest, DamagedDeltaLeavesSibeliusAsItWas)
{
    // What the decoder says depends on where the damage falls: in the
    // compressed data, or in what the checksum of the rebuilt data catches.
    const std::wstring causes[] = {kDeltaDamagedCause, kDeltaRefusedCause, kDeltaDamagedCause};
    static_assert(COUNTOF(causes) == 3, "one for each patched file");
    for (size_t i = 0; i < s_.patched.size(); i++) {
        const std::wstring &name = s_.patched[i];
        SCOPED_TRACE(Utf8(name));
        Lay();
        ASSERT_FALSE(HasFatalFailure());
        Fault damaged(FaultKind::CorruptDelta, Delta(name), target_, package_);
        ASSERT_TRUE(damaged.Apply());
        const FileTree packageBefore = ReadTree(package_);
        {
            SetupApp app;
            InstallThroughWindow(&app, package_);
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_EQ(Utf8(kReadyLog + PatchingFailedSteps(name) + causes[i] + kRolledBack), Utf8(app.Text(IDC_LOG)));
            ExpectTrees(s_.shipped, packageBefore);
            ExpectInstallOverThenExit(&app);
        }
        {
            SetupApp app;
            StartReady(&app, kSetupName);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(app.Click(IDC_EXIT));
            DWORD code = 1;
            ASSERT_TRUE(app.WaitForExit(&code));
            EXPECT_EQ(0u, code);
        }
        ASSERT_TRUE(damaged.Remove());
        ExpectInstallSucceeds();
        if (HasFailure())
            break;
    }
}

// A read-only file in the English folder is the user's; its copy in the new
// Spanish folder is the installer's own and must not stop Install, nor its
// undoing.
TEST_F(InstallTransactionTest, ReadOnlyEnglishFileIsNoObstacle)
{
    Lay();
    ASSERT_FALSE(HasFatalFailure());
    const std::wstring &last = s_.patched.back();
    Fault readOnly(FaultKind::ReadOnly, kEnglish + L"Help.txt", target_, package_);
    Fault damaged(FaultKind::CorruptDelta, Delta(last), target_, package_);
    ASSERT_TRUE(readOnly.Apply());
    ASSERT_TRUE(damaged.Apply());
    {
        SetupApp app;
        InstallThroughWindow(&app, package_);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(Utf8(kReadyLog + PatchingFailedSteps(last) + kDeltaDamagedCause + kRolledBack),
                  Utf8(app.Text(IDC_LOG)));
        ExpectInstallOverThenExit(&app);
    }
    ASSERT_TRUE(damaged.Remove());
    ExpectTrees(s_.shipped, s_.package);
    ExpectInstallSucceeds();
    EXPECT_TRUE(readOnly.StillThere());
}
