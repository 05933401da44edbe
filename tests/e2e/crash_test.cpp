// The installation as one transaction, through the real window under Wine:
// setup.exe ended from outside at every point of Install, or meeting a fault,
// leaves Sibelius as it was or, once the installation is complete, installed.
// The next start's log, the target folder and the package are compared whole.
#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include "checks/marker.h"
#include "checks/package.h"
#include "common/changes.h"
#include "common/handles.h"
#include "common/progress_log.h"
#include "common/state.h"
#include "file_tree.h"
#include "install/install.h"
#include "install_session.h"
#include "resource.h"
#include "test_support.h"
#include "transcripts.h"

namespace {


const std::wstring kFaultsExe = L"setup_faults.exe";

bool EndsWith(const std::wstring &text, const std::wstring &ending)
{
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// After a complete installation the marker check stops the start-up, and
// says how to remove the translation; when the installation had been ended
// before its clean-up, the clean-up comes first.
std::wstring AlreadyInstalledLog(bool cleanUpLeft)
{
    return cleanUpLeft ? AfterTargetFound(L"Завершаю прерванную установку...  ок!\r\n", kInstalledWithBackupLog)
                       : kInstalledWithBackupLog;
}

// How many of the processes are in a job object.
size_t InAJob(const std::vector<DWORD> &ids)
{
    size_t count = 0;
    for (DWORD id : ids) {
        // Wine answers IsProcessInJob only with the full query right.
        ObjectHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, id));
        BOOL in = FALSE;
        if (process.IsValid() && IsProcessInJob(process.Get(), nullptr, &in) && in)
            count++;
    }
    return count;
}

// A small installation, so that ending Install at each of its changes in turn
// stays within minutes: the Spanish folder with plug-ins and a file of its own,
// a few ready-made files that replace, add, and add in new folders, and deltas
// for three managed files: the first and the last in list order that have
// one, and one in the Spanish folder between them.
struct Scenario {
    FileTree shipped;     // the target before
    FileTree patchTime;   // the target as the patching step finds it
    FileTree installed;   // the target after a successful installation, its backup aside
    FileTree package;     // both installers, the decoder, files, checksums, deltas; never changed
    std::vector<std::wstring> patched;
};

FileTree PackageFiles()
{
    return WithFolders({
        {L"Sibelius.ini", "[Settings]\r\nLanguage=es\r\n"},
        {L"ReadMe-ru.txt", "о переводе"},
        {kSpanish + L"Help.txt", "справка"},
        {kSpanish + L"Plugins\\Русские\\Транслит.plg", "модуль"},
        {L"Словари\\Музыка\\Термины.txt", "термины"},
    });
}

Scenario MakeScenario()
{
    Scenario s;
    s.shipped = Without(Without(Without(SibeliusAsShipped(VersionFixture()), kEnglish + L"Strings\\"), kSpanish + L"Strings\\"),
                        L"Scores\\");
    s.patched = {L"SARILib.dll", kSpanish + L"Resources.dll", L"Resources\\de.lproj\\SARIResources.dll"};
    const FileTree patchTime = s.patchTime = AtPatchTime(s.shipped, PackageFiles());
    s.installed = patchTime;
    s.installed[kMarkerName] = kMarkerBytes;

    s.package = Overlay(InFilesFolder(PackageFiles()), ChecksumFiles(s.shipped));
    if (!AddPrograms(&s.package, BuiltSetupExe(), BuiltDecoderExe()))
        ADD_FAILURE() << "cannot read the built programs";
    s.package[kFaultsExe] = ReadBytesOrEmpty(TestBinDir() + L"\\" + kFaultsExe);
    for (const std::wstring &name : s.patched) {
        const std::string &from = patchTime.at(name);
        s.installed[name] = Translate(from);
        std::string output;
        if (!AddDelta(&s.package, BuiltDecoderExe(), name, from, s.installed[name], &output))
            ADD_FAILURE() << "cannot encode the delta for " << Utf8(name) << ": " << output;
    }
    s.package = WithFolders(s.package);
    return s;
}

// Built once per test program: encoding takes a while under Wine.
const Scenario &TheScenario()
{
    static const Scenario s = MakeScenario();
    return s;
}

// The changes the journal at `path` lists, as the installer reads them.
std::vector<JournalChange> JournalChanges(const std::wstring &path)
{
    return ReadJournalAt(path).changes;
}

// What the log calls a change: the entry in "Programs and Features" as
// regedit shows it, anything else by its argument.
std::wstring ChangeName(const JournalChange &change)
{
    return change.kind == JournalKind::EntryCreated ? L"HKLM\\" + std::wstring(kUninstallRegistryKey) : change.arg;
}

// What the log says for the changes not put back, from the change at `first`
// back to the journal's first, at most sixteen of them.
std::wstring NotRestoredLines(const std::vector<JournalChange> &changes, size_t first)
{
    std::wstring text;
    for (size_t i = first + 1, named = 0; i-- > 0 && named < 16; named++)
        text += L"** Не удалось вернуть на место " + ChangeName(changes[i]) + L".\r\n";
    return text;
}

// The index of the change replacing `name`, and the number of its original.
size_t ReplaceLine(const std::vector<JournalChange> &changes, const std::wstring &name, unsigned *number)
{
    for (size_t i = 0; i < changes.size(); i++) {
        if (changes[i].kind == JournalKind::Replaced && changes[i].arg == name) {
            *number = changes[i].number;
            return i;
        }
    }
    ADD_FAILURE() << "no record replaces " << Utf8(name);
    return 0;
}

// What a removal stopped part-way names as not put back: the journal's
// changes not undone (an earlier version's slots in its package aside), last first; the marker and
// then the entry come last. `inFlight`, unless null, gets the first of them,
// the change a removal ended there was making.
std::wstring LeftOfRemoval(const std::wstring &journal, std::wstring *inFlight = nullptr)
{
    const std::vector<JournalChange> changes = JournalChanges(journal);
    std::wstring left[3], first[3];
    for (size_t i = changes.size(); i-- > 0;) {
        const RemovalPass kindPass = KindInfo(changes[i].kind).pass;
        if (changes[i].undone || kindPass == RemovalPass::Never)
            continue;
        const std::wstring name = ChangeName(changes[i]);
        const size_t pass = kindPass == RemovalPass::Entry ? 2 : name == kInstallMarkerName ? 1 : 0;
        if (left[pass].empty())
            first[pass] = name;
        left[pass] += L"** Не удалось вернуть на место " + name + L".\r\n";
    }
    if (inFlight)
        *inFlight = !left[0].empty() ? first[0] : !left[1].empty() ? first[1] : first[2];
    return left[0] + left[1] + left[2];
}

// How many names the file at `path` has.
DWORD LinkCount(const std::wstring &path)
{
    ObjectHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    return file.IsValid() && GetFileInformationByHandle(file.Get(), &info) ? info.nNumberOfLinks : 0;
}

// Holds a file open, letting others read it but not move or delete it, as a
// virus scanner or a backup program may.
class HeldFile {
public:
    explicit HeldFile(const std::wstring &path)
        : h_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr))
    {
    }
    bool IsHeld() const { return h_.IsValid(); }
    void Release() { h_.Close(); }

private:
    ObjectHandle h_;
};

class InstallTransactionTest : public ::testing::Test {
protected:
    InstallTransactionTest() : s_(TheScenario()) {}
    void TearDown() override { DeleteTargetRegistry(); }

    // A fresh target and package, the target registered.
    void Lay()
    {
        work_.reset(new TempDir);
        target_ = *work_ / L"Sibelius 6";
        package_ = *work_ / L"Russian translation";
        ASSERT_TRUE(WriteTree(target_, s_.shipped));
        ASSERT_TRUE(WriteTree(package_, s_.package));
        SetTargetRegistry(target_);
        DeleteUninstallEntry();
    }

    // The target and the package compared whole; the installed target with
    // its backup, and the entry in "Programs and Features" there with the
    // installation and gone with its undo.
    // `added`: what someone added in the target besides.
    void ExpectTrees(const FileTree &target, const FileTree &package, const FileTree &added = {}) const
    {
        const bool installed = &target == &s_.installed;
        const FileTree expected = Overlay(installed ? InstalledWithBackup() : target, added);
        const FileTree targetNow = ReadTree(target_), packageNow = ReadTree(package_);
        EXPECT_TRUE(expected == targetNow) << "target:\n" << DescribeDifferences(expected, targetNow);
        EXPECT_TRUE(package == packageNow) << "package:\n" << DescribeDifferences(package, packageNow);
        if (installed || &target == &s_.shipped || !added.empty()) {
            const std::wstring entry = UninstallEntryText();
            EXPECT_EQ(Utf8(installed ? UninstallEntryFor(target_, EstimatedKbIn(entry)) : L"absent"), Utf8(entry));
        }
    }

    // The backup keeps a copy of the installer that installed: setup.exe, or
    // the test build ended after its commit.
    FileTree InstalledWithBackup() const
    {
        const std::string copy = ReadBytesOrEmpty(BackupFolder(target_) + L"\\" + kSetupCopyName);
        const std::string &setup = copy == s_.package.at(kFaultsExe) ? copy : s_.package.at(kSetupName);
        return WithBackup(s_.installed, s_.shipped, s_.patchTime, target_, setup);
    }

    // Starts `exe` from the package and expects the ready start-up, Install
    // default and focused.
    void StartReady(SetupApp *app, const std::wstring &exe, const std::vector<EnvVar> &env = {}) const
    {
        ASSERT_TRUE(NoCopyRunning()) << "an earlier copy still runs";
        ASSERT_TRUE(app->Start(package_ + L"\\" + exe, package_, env)) << app->StartFailure();
        ASSERT_EQ(Utf8(kReadyLog), Utf8(app->Text(IDC_LOG)));
        ASSERT_TRUE(app->IsEnabled(IDC_INSTALL));
        ASSERT_EQ(IDC_INSTALL, app->FocusId());
    }

    // What an installer ended from outside left behind: committed when the
    // journal holds its commit record, or when the clean-up has removed the
    // journal (last but one) and the marker is there; a clean-up left when
    // the work folder is still there too.
    bool Committed() const
    {
        const bool marker = PathPresent(target_ + L"\\" + kInstallMarkerName);
        if (!WorkFolderLeft() || !PathPresent(JournalPath()))
            return marker;
        return ReadJournalAt(JournalPath()).committed;
    }
    bool WorkFolderLeft() const { return PathPresent(WorkFolder(target_)); }

    // The real setup.exe started after an installation was ended from outside.
    // Before the commit: the installation undone, the start-up ready, and
    // Install then succeeds. After it: the clean-up finished, and the marker
    // check finds the translation installed.
    void ExpectNextStart(bool committed, bool cleanUpLeft) const
    {
        SetupApp app;
        ASSERT_TRUE(NoCopyRunning()) << "an earlier copy still runs";
        ASSERT_TRUE(app.Start(PackagePath(kSetupFormat, package_), package_)) << app.StartFailure();
        if (committed) {
            EXPECT_EQ(Utf8(AlreadyInstalledLog(cleanUpLeft)), Utf8(app.Text(IDC_LOG)));
            ExpectTrees(s_.installed, s_.package);
        } else {
            ASSERT_EQ(Utf8(kRecoveredReadyLog), Utf8(app.Text(IDC_LOG)));
            ExpectTrees(s_.shipped, s_.package);
            ASSERT_TRUE(app.IsEnabled(IDC_INSTALL));
            ASSERT_EQ(IDC_INSTALL, app.FocusId());
            ASSERT_TRUE(app.PressKey(VK_RETURN));
            ASSERT_TRUE(app.WaitForLogEnding({kInstalledEnding, kRolledBack, kNothingChanged, kFailedSummary}))
                << Utf8(app.Text(IDC_LOG));
            EXPECT_EQ(Utf8(kRecoveredReadyLog + kInstalledLog), Utf8(app.Text(IDC_LOG)));
            ExpectTrees(s_.installed, s_.package);
        }
        ExpectInstallOverThenExit(&app);
    }

    // Install pressed in a new window installs the translation.
    void ExpectInstallSucceeds() const
    {
        SetupApp app;
        InstallThroughWindow(&app, package_);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(Utf8(kReadyLog + kInstalledLog), Utf8(app.Text(IDC_LOG)));
        ExpectTrees(s_.installed, s_.package);
        ExpectInstallOverThenExit(&app);
    }


    // Runs `exe` from the package unattended, its log beside the target;
    // returns its exit code and the log's text.
    DWORD RunSilent(const std::wstring &exe, const std::vector<EnvVar> &env, std::wstring *log = nullptr,
                    const std::wstring &options = L"") const
    {
        const std::wstring logPath = *work_ / L"run.log";
        DeleteFileW(logPath.c_str());
        SetupApp app;
        DWORD code = 0xFFFFFFFF;
        EXPECT_TRUE(NoCopyRunning()) << "an earlier copy still runs";
        const std::wstring exePath = package_ + L"\\" + exe, arguments = L"/S " + options + L" \"/LOG=" + logPath + L"\"";
        EXPECT_TRUE(app.Launch(exePath, package_, env, arguments)) << app.StartFailure();
        EXPECT_TRUE(app.WaitForExit(&code, 4 * kDriverTimeoutMs));
        // A process its fault point ended writes no exit code.
        const std::optional<unsigned> logged = code == kCrashExitCode ? std::nullopt : std::optional<unsigned>(code);
        std::wstring transcript;
        EXPECT_EQ("", CheckLogFile(ReadBytesOrEmpty(logPath), {L"\"" + exePath + L"\" " + arguments, target_, logged},
                                   &transcript));
        if (log)
            *log = transcript;
        return code;
    }

    // A fresh target and package, and Install ended after its n-th change.
    // False when Install made fewer changes and finished.
    bool InterruptAt(unsigned n)
    {
        Lay();
        DWORD code = RunSilent(kFaultsExe, {{L"SIBRU_CRASH_AT", std::to_wstring(n)}});
        EXPECT_TRUE(code == kCrashExitCode || code == 0) << "exit code " << code;
        return code == kCrashExitCode;
    }

    // Install ended at the first of its changes after which `reached` holds.
    void InterruptWhen(const std::function<bool()> &reached, const char *what)
    {
        for (unsigned n = 1;; n++) {
            ASSERT_TRUE(InterruptAt(n)) << "Install finished before " << what;
            ASSERT_FALSE(HasFatalFailure());
            if (reached())
                return;
        }
    }

    // Whether the journal has a line whose argument is `name`.
    bool Journaled(const std::wstring &name) const
    {
        const std::vector<JournalChange> changes = JournalChanges(JournalPath());
        return std::any_of(changes.begin(), changes.end(), [&](const JournalChange &c) { return c.arg == name; });
    }

    // Whether the copy step has laid over its last file (the files are laid
    // over in walk order, Термины.txt last): the decoders of the files
    // outside the Spanish folder run, and the patching step comes next.
    bool PatchingBegun() const { return Journaled(L"Словари\\Музыка\\Термины.txt"); }



    // The log of a start-up whose undo stopped at the journal's change `first`.
    std::wstring UndoStoppedLog(const std::vector<JournalChange> &changes, size_t first,
                                const std::wstring &advice = {}) const
    {
        return NotReadyLog(L"Ищу Sibelius 6...  ок!\r\nОтменяю прерванную установку...  ошибка!\r\n" +
                           NotRestoredLines(changes, first) + L"** Прежние файлы сохранены в папке " +
                           WorkFolder(target_) + L".\r\n" + advice);
    }

    // The target and the package, whole, to be put back as they were.
    // The target, the package and the entry in "Programs and Features".
    struct Snapshot {
        FileTree target, package;
        std::wstring entry;
    };
    Snapshot Take() const { return {ReadTree(target_), ReadTree(package_), UninstallEntryText()}; }
    void PutBack(const Snapshot &s) const
    {
        RemoveTree(target_);
        RemoveTree(package_);
        ASSERT_TRUE(WriteTree(target_, s.target));
        ASSERT_TRUE(WriteTree(package_, s.package));
        ASSERT_TRUE(SetUninstallEntry(s.entry));
    }

    // The recovery the next start makes, run in this process: what it logs.
    std::wstring RecoverHere() const
    {
        ResetProgramState();
        EXPECT_TRUE(SetTargetDir(target_.c_str()) && SetSetupDir(package_.c_str()));
        EXPECT_TRUE(RecoverInterruptedInstall());
        std::wstring log = LogText();
        ResetProgramState();
        return log;
    }

    std::wstring JournalPath() const { return JournalIn(target_); }

    const Scenario &s_;
    std::unique_ptr<TempDir> work_;
    std::wstring target_, package_;
};

// Whether the program's thread answers a message within `timeoutMs`.
bool Answers(const SetupApp &app, DWORD timeoutMs)
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(app.Dialog(), WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result) != 0;
}

// Faults set up in a fresh target and package, and taken away again.
enum class FaultKind {
    CorruptDelta,   // the package's delta at `path` damaged
    ReadOnly,       // the target's file at `path` read-only
};

class Fault {
public:
    Fault(FaultKind kind, const std::wstring &path, const std::wstring &target, const std::wstring &package)
        : kind_(kind), path_((kind == FaultKind::CorruptDelta ? package : target) + L"\\" + path)
    {
    }
    ~Fault() { Remove(); }

    bool Apply()
    {
        switch (kind_) {
        case FaultKind::CorruptDelta: {
            if (!ReadBytes(path_, &original_) || original_.empty())
                return false;
            std::string damaged = original_;
            for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 16 && i < damaged.size(); i++)
                damaged[i] ^= 0x5a;
            return WriteBytes(path_, damaged);
        }
        case FaultKind::ReadOnly:
            return SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_READONLY) != 0;
        }
        return false;
    }

    // Whether the fault is still as it was made (a read-only file still is).
    bool StillThere() const
    {
        if (kind_ != FaultKind::ReadOnly)
            return true;
        DWORD attributes = GetFileAttributesW(path_.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    }

    bool Remove()
    {
        switch (kind_) {
        case FaultKind::CorruptDelta:
            return original_.empty() || WriteBytes(path_, original_);
        case FaultKind::ReadOnly:
            return !PathPresent(path_) || SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
        }
        return false;
    }

private:
    FaultKind kind_;
    std::wstring path_;
    std::string original_;
};

} // namespace

// setup_faults.exe ends its own process right after the N-th change Install
// makes, for every N in turn until Install finishes first. Each time the real
// setup.exe then puts everything back (or, past the commit, finishes the
// clean-up) and, when put back, installs.
TEST_F(InstallTransactionTest, EndedAtEveryChangeIsUndoneOrFinished)
{
    DWORD started = GetTickCount();
    unsigned n = 1, firstCommitted = 0, nothingLeftAt = 0;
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

        // Once committed, every later end leaves the installation committed;
        // only the very last change leaves nothing to finish.
        bool committed = Committed(), cleanUpLeft = WorkFolderLeft();
        if (committed && !firstCommitted)
            firstCommitted = n;
        EXPECT_TRUE(committed || !firstCommitted) << "undone after the commit at change " << firstCommitted;
        EXPECT_EQ(0u, nothingLeftAt) << "changes after the last one, at " << nothingLeftAt;
        if (!cleanUpLeft) {
            EXPECT_TRUE(committed) << "nothing to undo after a change";
            nothingLeftAt = n;
        }
        ExpectNextStart(committed, cleanUpLeft);
        if (HasFailure())
            break;
    }
    unsigned covered = n - 1;
    EXPECT_GT(covered, 30u) << "Install makes many more changes than that: the count is broken";
    EXPECT_NE(0u, firstCommitted);
    EXPECT_EQ(covered, nothingLeftAt) << "the last change removes the work folder";
    DWORD seconds = (GetTickCount() - started) / 1000;
    printf("Install ended after each of its %u changes in turn (the commit at change %u), in %lu s\n", covered,
           firstCommitted, seconds);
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
// points spread over the 58 changes Install makes here: in each step, at the
// copy of the installer into the backup just before the commit, and between
// the commit and the work folder's rename into the backup (change 57).
TEST_F(InstallTransactionTest, EndedFromOutsideIsUndoneOrFinished)
{
    struct Case {
        unsigned pauseAt;
        bool committed;
    } cases[] = {{3, false}, {24, false}, {41, false}, {56, false}, {57, true}};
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

namespace {

// How a recovery is disturbed: ended right after its K-th change, or that
// change failing.
enum class Disturbance { Ended, Failing };

// The fault build's setting for it. An undo counts its changes apart from
// Install's; a clean-up after the commit counts them as Install's.
EnvVar DisturbAt(Disturbance d, bool cleanUp, unsigned k)
{
    const wchar_t *name = cleanUp ? (d == Disturbance::Ended ? L"SIBRU_CRASH_AT" : L"SIBRU_FAIL_AT")
                                  : (d == Disturbance::Ended ? L"SIBRU_UNDO_CRASH_AT" : L"SIBRU_UNDO_FAIL_AT");
    return {name, std::to_wstring(k)};
}

} // namespace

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
            for (unsigned k = 1;; k++) {
                SCOPED_TRACE(std::string(d == Disturbance::Ended ? "recovery ended after its change "
                                                                 : "recovery failing at its change ") +
                             std::to_string(k));
                PutBack(interrupted);
                ASSERT_FALSE(HasFatalFailure());
                std::wstring log;
                DWORD code = RunSilent(kFaultsExe, {DisturbAt(d, committed, k)}, &log);
                pairs++;
                // The recovery made fewer than k changes: it finished, and the
                // start-up went on (for an undone installation, to install).
                if (log.find(L"прерванную установку...  ок!") != std::wstring::npos || (!WorkFolderLeft() && code != kCrashExitCode))
                    break;
                if (d == Disturbance::Ended)
                    EXPECT_EQ(kCrashExitCode, code);
                else
                    EXPECT_EQ(committed ? 1u : 4u, code) << Utf8(log);
                const bool left = WorkFolderLeft();
                EXPECT_EQ(Utf8(left ? (committed ? L"Завершаю прерванную установку...  ок!\r\n"
                                                 : L"Отменяю прерванную установку...  ок!\r\n")
                                    : L""),
                          Utf8(RecoverHere()));
                if (committed)
                    ExpectTrees(s_.installed, s_.package);
                else
                    ExpectTrees(s_.shipped, s_.package);
                EXPECT_FALSE(WorkFolderLeft());
                if (HasFailure())
                    return;
            }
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

namespace {

const std::wstring kUninstall = L"/UNINSTALL";
// Without the window, there is no button to press again.
const std::wstring kCloseSibelius = L"** Закройте Sibelius 6 и запустите setup.exe ещё раз.\r\n";
const std::wstring kRunAsAdmin = L"** Запустите setup.exe от имени администратора.\r\n";
const std::wstring kAddedFolder = L"Файлы, добавленные после установки перевода";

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
TEST_F(InstallTransactionTest, RemovalGivesSibeliusBackAsItWas)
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
TEST_F(InstallTransactionTest, TheEntryGoesWhereTheAccountMayWriteIt)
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
    EXPECT_EQ(Utf8(UninstallEntryFor(target_, EstimatedKbIn(entry))), Utf8(entry));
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
TEST_F(InstallTransactionTest, AnElevatedRemovalRefusesABackupOthersCouldChange)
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
TEST_F(InstallTransactionTest, RemovalMeetingAHeldFileChangesNothing)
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
TEST_F(InstallTransactionTest, RemovalEndedAtEveryChangeIsFinished)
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
TEST_F(InstallTransactionTest, RemovalFailingPartWayIsFinishedByTheNextStart)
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
TEST_F(InstallTransactionTest, AResumedRemovalStopsAtWhatItCannotGetPastUntilItIsDealtWith)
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

// setup.exe /UNINSTALL with its window: the same dialog, its Install button
// reading «Удалить»; pressed, it removes the translation, and is not offered
// again. A window started where nothing is installed offers nothing.
TEST_F(InstallTransactionTest, RemovalThroughTheWindow)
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
