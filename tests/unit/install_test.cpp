#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "common/busy.h"
#include "common/messages.h"
#include "common/progress_log.h"
#include "checks/package.h"
#include "common/state.h"
#include "file_tree.h"
#include "install/install.h"
#include "install/obstacles.h"
#include "install/report.h"
#include "install/resource_patch.h"
#include "install/backup.h"
#include "install/transaction.h"
#include "checks/version.h"
#include "common/faults.h"
#include "installations.h"
#include "test_support.h"
#include "transcripts.h"

namespace {

// Built beside the tests: the decoder, and files patchN.old / patchN.new with
// the deltas between them made by Debian's native xdelta3.
struct Fixtures {
    std::string decoder;
    std::string old1, new1, delta1;
    std::string old2, new2, delta2;
    std::string old3, new3, delta3;
    std::string lzmaDelta1;  // patch1 again, in the encoder's default LZMA form
};

std::string Fixture(const wchar_t *name)
{
    std::string bytes;
    if (!ReadBytes(TestBinDir() + L"\\" + name, &bytes) || bytes.empty())
        ADD_FAILURE() << "fixture missing: " << Utf8(name);
    return bytes;
}

const Fixtures &Loaded()
{
    static const Fixtures f = {
        Fixture(kDecoderName.c_str()),
        Fixture(L"patch1.old"), Fixture(L"patch1.new"), Fixture(L"patch1.xdelta"),
        Fixture(L"patch2.old"), Fixture(L"patch2.new"), Fixture(L"patch2.xdelta"),
        Fixture(L"patch3.old"), Fixture(L"patch3.new"), Fixture(L"patch3.xdelta"),
        Fixture(L"patch1-lzma.xdelta"),
    };
    return f;
}

const std::wstring kExe = L"Sibelius.exe";
const std::wstring kEsResources = L"Resources\\es.lproj\\Resources.dll";
const std::wstring kEsSari = L"Resources\\es.lproj\\SARIResources.dll";
const std::wstring kDeSari = L"Resources\\de.lproj\\SARIResources.dll";

// Every managed file with a content of its own.
FileTree ManagedFilesTree()
{
    return ManagedFilesAsShipped(VersionFixture());
}

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override
    {
        ResetProgramState();
        DeleteUninstallEntry();
    }

    // Lays out a fresh target and package, with no entry in "Programs and
    // Features", and points the program at them.
    void Prepare(const FileTree &target, const FileTree &package)
    {
        ResetProgramState();
        DeleteUninstallEntry();
        targetDir_.reset(new TempDir);
        packageDir_.reset(new TempDir);
        ASSERT_TRUE(WriteTree(targetDir_->Path(), target));
        ASSERT_TRUE(WriteTree(packageDir_->Path(), package));
        ASSERT_TRUE(SetTargetDir(targetDir_->Path().c_str()));
        ASSERT_TRUE(SetSetupDir(packageDir_->Path().c_str()));
    }
    const TempDir &Target() const { return *targetDir_; }
    const TempDir &Package() const { return *packageDir_; }

private:
    std::unique_ptr<TempDir> targetDir_, packageDir_;
};

} // namespace

TEST_F(InstallTest, PatchResourcesTranscriptsAndFiles)
{
    const Fixtures &f = Loaded();
    // Three managed files hold what their deltas were made from.
    const FileTree target = Overlay(ManagedFilesTree(), {{kExe, f.old1}, {kEsResources, f.old2}, {kDeSari, f.old3}});
    const FileTree threeDeltas = {
        {kDecoderName, f.decoder},
        {Delta(kExe), f.delta1},
        {Delta(kEsResources), f.delta2},
        {Delta(kDeSari), f.delta3},
    };
    const std::wstring ok = L"Изменяю файлы ресурсов...  ок!\r\n";
    auto failed = [](const std::wstring &name) {
        return L"Изменяю файлы ресурсов...  ошибка!\r\n** Не удалось изменить файл " + name + L".\r\n";
    };
    struct Case {
        const char *name;
        FileTree package;
        std::wstring heldOpen;  // a target file another program holds without sharing
        bool result;
        std::wstring log;
        FileTree targetChanges;   // what differs from the target after a success
        FileTree packageChanges;  // what differs from the package after a success
    } cases[] = {
        {"three deltas", threeDeltas, L"", true, ok,
         {{kExe, f.new1}, {kEsResources, f.new2}, {kDeSari, f.new3}}, {}},
        {"no deltas and no decoder", {{kPatchesEntry, ""}}, L"", true, ok, {}, {}},
        // The package is only read: what an earlier installer left in its
        // slots stays as it is.
        {"a file left in a slot by an earlier installer", Overlay(threeDeltas, {{Slot(kEsResources), "left over"}}),
         L"", true, ok, {{kExe, f.new1}, {kEsResources, f.new2}, {kDeSari, f.new3}}, {}},
        // After a failure nothing is changed: no rebuilt file is put in place.
        {"a target file held open", threeDeltas, kEsResources, false, failed(kEsResources), {}, {}},
        {"no decoder", Without(threeDeltas, kDecoderName), L"", false,
         failed(kExe) + L"** Не удалось запустить xdelta3.exe (ошибка 2).\r\n", {}, {}},
        {"a delta made for another file", Overlay(threeDeltas, {{Delta(kDeSari), f.delta2}}), L"", false,
         failed(kDeSari) + kDeltaRefusedCause, {}, {}},
        {"a delta in the encoder's default LZMA form",
         {{kDecoderName, f.decoder}, {Delta(kExe), f.lzmaDelta1}}, L"", false,
         failed(kExe) + L"** xdelta3.exe завершился с кодом 1.\r\n"
                        L"** xdelta3: unavailable secondary compressor: LZMA: XD3_INTERNAL\r\n",
         {}, {}},
        // The report names the first file in list order that failed, here
        // one whose decoder had been started before a later file was found
        // held.
        {"a decoder fails and a later file is held",
         {{kDecoderName, f.decoder}, {Delta(kExe), f.delta2}, {Delta(kEsResources), f.delta2}}, kEsResources, false,
         failed(kExe) + kDeltaRefusedCause, {}, {}},
    };
    for (const Case &c : cases) {
        Prepare(target, c.package);
        ASSERT_FALSE(HasFatalFailure()) << c.name;
        HANDLE held = INVALID_HANDLE_VALUE;
        if (!c.heldOpen.empty()) {
            held = CreateFileW((Target() / c.heldOpen).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, held) << c.name;
        }
        Transaction tx;
        ASSERT_TRUE(tx.Begin()) << c.name;
        // Ended, as by the installation, before the commit or the rollback.
        const bool result = [&] {
            ResourcePatch patch;
            return PatchResources(tx, patch);
        }();
        EXPECT_EQ(c.result, result) << c.name;
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        EXPECT_TRUE(result ? tx.Commit(TranslationVersion()) : tx.Rollback()) << c.name;
        EXPECT_EQ(Utf8(c.log), Utf8(LogText())) << c.name;
        FileTree targetAfter = ReadTree(Target().Path());
        FileTree expected = Overlay(target, c.targetChanges);
        if (result)
            expected = WithBackup(expected, target, target, Target().Path(), RunningProgramBytes(), "");
        EXPECT_TRUE(expected == targetAfter) << c.name << "\n" << DescribeDifferences(expected, targetAfter);
        FileTree packageAfter = ReadTree(Package().Path());
        EXPECT_EQ(Overlay(c.package, c.packageChanges), packageAfter) << c.name << "\n" << Describe(packageAfter);
    }
}

// A target as shipped, a package for it, and both after a successful
// installation.
struct Scenario {
    FileTree shipped, package, rebuilt, copied, installed;
};

static Scenario MakeScenario()
{
    const Fixtures &f = Loaded();
    const std::wstring &en = kEnglish, &es = kSpanish;
    // The target as shipped, with a language folder richer than the managed files.
    Scenario s;
    const FileTree shipped = Overlay(ManagedFilesTree(), {
        {kExe, f.old1},
        {en + L"Resources.dll", f.old2},
        {en + L"Help.txt", "help"},
        {en + L"Plugins\\Translate.plg", "plugin"},
        {en + L"Plugins\\More\\Other.plg", "another plugin"},
        {es + L"Spanish.txt", "spanish only"},
        {es + L"Plugins\\Traducir.plg", "spanish plugin"},
    });
    // The deltas for es.lproj are made against what the first two steps leave
    // there: the English Resources.dll and the package's SARIResources.dll.
    const FileTree files = {
        {L"ReadMe-ru.txt", "readme"},
        {es + L"Russian.txt", "russian"},
        {kEsSari, f.old3},
    };
    const FileTree package = Overlay(Overlay(InFilesFolder(files), {
        {kDecoderName, f.decoder},
        {Delta(kExe), f.delta1},
        {Delta(kEsResources), f.delta2},
        {Delta(kEsSari), f.delta3},
    }), VersionFileOf(kPackageVersion));
    // After the first two steps: es.lproj is the English folder with an empty
    // Plugins folder, and the package's files lie over the target.
    const FileTree rebuilt = Prepared(shipped);
    const FileTree copied = AtPatchTime(shipped, files);
    const FileTree installed = Overlay(copied, {
        {kExe, f.new1},
        {kEsResources, f.new2},
        {kEsSari, f.new3},
        {kMarkerName, kMarkerBytes},
    });
    s.shipped = shipped;
    s.package = package;
    s.rebuilt = rebuilt;
    s.copied = copied;
    s.installed = installed;
    return s;
}

TEST_F(InstallTest, RunInstallTranscriptsAndFiles)
{
    const Fixtures &f = Loaded();
    const std::wstring &en = kEnglish, &es = kSpanish;
    const Scenario scenario = MakeScenario();
    const FileTree &shipped = scenario.shipped, &package = scenario.package, &installed = scenario.installed;
    const FileTree noEnglishPlugins = Without(shipped, en + L"Plugins\\");

    struct Case {
        const char *name;
        FileTree target, package;
        bool result;
        std::wstring log;
        FileTree targetAfter, packageAfter;
        std::string version = kPackageVersion;  // what the backup and the entry record
    } cases[] = {
        // The package is only read; every failure leaves the target as it was too.
        {"success", shipped, package, true, kInstalledLog, installed, package},
        // An earlier mkpackage's: the backup records no version, and the
        // entry shows the installer's.
        {"success, a package without a version", shipped, Without(package, kVersionFileEntry), true, kInstalledLog,
         installed, Without(package, kVersionFileEntry), ""},
        // Damaged after the start-up's check: nothing is changed.
        {"a version record damaged since the start-up", shipped,
         Overlay(package, {{kVersionFileEntry, "1.4.2\r\n"}}), false,
         L"Подготавливаю установку русского перевода...  ошибка!\r\n" + kVersionDamagedCause + kNothingChanged,
         shipped, Overlay(package, {{kVersionFileEntry, "1.4.2\r\n"}})},
        // Stopped before the first change: nothing to undo, and no undo told.
        {"no Spanish folder", Without(shipped, es), package, false,
         L"Подготавливаю установку русского перевода...  ошибка!\r\n" + kNothingChanged,
         Without(shipped, es), package},
        {"no Plugins in the English folder", noEnglishPlugins, package, false,
         L"Подготавливаю установку русского перевода...  ошибка!\r\n" + kNothingChanged,
         noEnglishPlugins, package},
        {"no files folder in the package", shipped, Without(package, kFilesEntry), false,
         L"Подготавливаю установку русского перевода...  ок!\r\n"
         L"Копирую файлы...  ошибка!\r\n" + kRolledBack,
         shipped, Without(package, kFilesEntry)},
        {"no decoder", shipped, Without(package, kDecoderName), false,
         PatchingFailedSteps(L"Sibelius.exe") + L"** Не удалось запустить xdelta3.exe (ошибка 2).\r\n" + kRolledBack,
         shipped, Without(package, kDecoderName)},
        {"a delta made for another file", shipped, Overlay(package, {{Delta(kEsSari), f.delta1}}), false,
         PatchingFailedSteps(L"Resources\\es.lproj\\SARIResources.dll") + kDeltaRefusedCause + kRolledBack,
         shipped, Overlay(package, {{Delta(kEsSari), f.delta1}})},
        // Without its marker the next start would take the translated
        // program for a damaged one: Install fails and is undone instead.
        {"a folder where the marker goes", Overlay(shipped, {{kMarkerName + L"\\", ""}}), package, false,
         L"Подготавливаю установку русского перевода...  ок!\r\n"
         L"Копирую файлы...  ок!\r\n"
         L"Изменяю файлы ресурсов...  ок!\r\n" + kRolledBack,
         Overlay(shipped, {{kMarkerName + L"\\", ""}}), package},
    };
    for (const Case &c : cases) {
        Prepare(c.target, c.package);
        ASSERT_FALSE(HasFatalFailure()) << c.name;
        EXPECT_EQ(c.result, RunInstall() == InstallResult::Installed) << c.name;
        EXPECT_EQ(Utf8(c.log), Utf8(LogText())) << c.name;
        FileTree targetAfter = ReadTree(Target().Path());
        const FileTree expected =
            c.result ? WithBackup(c.targetAfter, c.target, scenario.copied, Target().Path(), RunningProgramBytes(), c.version)
                     : c.targetAfter;
        EXPECT_TRUE(expected == targetAfter) << c.name << "\n" << DescribeDifferences(expected, targetAfter);
        // Registered in "Programs and Features" only when installed; its size
        // at least the backup's list's room.
        const std::wstring entry = UninstallEntryText();
        EXPECT_EQ(Utf8(c.result ? UninstallEntryFor(Target().Path(), EstimatedKbIn(entry), c.version) : L"absent"), Utf8(entry))
            << c.name;
        if (c.result) {
            EXPECT_GE(EstimatedKbIn(entry), kCreatedListRoom / 1024) << c.name;
        }
        FileTree packageAfter = ReadTree(Package().Path());
        EXPECT_EQ(WithFolders(c.packageAfter), packageAfter) << c.name << "\n" << Describe(packageAfter);
    }
}

namespace {

// Sets or clears one of the fault points' settings for this process.
void SetFault(const wchar_t *name, unsigned value)
{
    SetEnvironmentVariableW(name, value ? std::to_wstring(value).c_str() : nullptr);
    ResetChangeCount();
}

// The failure at change `n` again, with every undo failing as well: the state
// an installer ended at that change leaves behind. The log names what was not
// put back and where the originals are kept, and the next start undoes it all
// from the journal. Returns how many things the log named.
// Before the first change (`changed` false) only the work folder is left, and
// the log says so, without an undo.
unsigned FailWithoutUndo(const Scenario &s, unsigned n, bool changed, const std::wstring &target,
                         const std::wstring &package)
{
    SetEnvironmentVariableW(L"SIBRU_FAIL_UNDO", L"1");
    SetFault(L"SIBRU_FAIL_AT", n);
    InstallResult result = RunInstall();
    SetEnvironmentVariableW(L"SIBRU_FAIL_UNDO", nullptr);
    SetFault(L"SIBRU_FAIL_AT", 0);
    EXPECT_EQ(InstallResult::Incomplete, result);
    std::wstring log = LogText();
    const std::wstring head = changed ? L"Отменяю изменения...  ошибка!\r\n"
                                      : L"** Не удалось удалить рабочую папку " + WorkFolder(target) + L".\r\n";
    const std::wstring tail =
        (changed ? L"** Прежние файлы сохранены в папке " + WorkFolder(target) + L".\r\n\r\n" : L"\r\n") +
        kFailedSummary;
    size_t at = log.find(head);
    unsigned named = 0;
    EXPECT_NE(std::wstring::npos, at) << Utf8(log);
    EXPECT_EQ(changed, log.find(L"Отменяю изменения...") != std::wstring::npos) << Utf8(log);
    EXPECT_TRUE(log.size() >= tail.size() && log.compare(log.size() - tail.size(), tail.size(), tail) == 0)
        << Utf8(log);
    if (at != std::wstring::npos && log.size() >= tail.size()) {
        // Between the two: only lines naming what was not put back.
        std::wstring names = log.substr(at + head.size(), log.size() - tail.size() - at - head.size());
        const std::wstring prefix = L"** Не удалось вернуть на место ";
        for (size_t line = 0; line < names.size(); named++) {
            size_t end = names.find(L".\r\n", line);
            EXPECT_EQ(0, names.compare(line, prefix.size(), prefix)) << Utf8(names);
            if (end == std::wstring::npos)
                break;
            line = end + 3;
        }
    }
    ResetLogForTesting();
    EXPECT_TRUE(RecoverInterruptedInstall());
    EXPECT_EQ("Отменяю прерванную установку...  ок!\r\n", Utf8(LogText()));
    EXPECT_TRUE(s.shipped == ReadTree(target)) << DescribeDifferences(s.shipped, ReadTree(target));
    EXPECT_TRUE(WithFolders(s.package) == ReadTree(package)) << DescribeDifferences(s.package, ReadTree(package));
    EXPECT_EQ("absent", Utf8(UninstallEntryText()));
    ResetLogForTesting();
    EXPECT_TRUE(RecoverInterruptedInstall());
    EXPECT_EQ("", Utf8(LogText())) << "nothing left to do at the start after that";
    return named;
}

} // namespace

// Every change Install makes, in turn, fails: each time the installation
// reports the failure, puts everything back, and a second attempt without the
// fault installs. A failure in the clean-up after the commit leaves the
// translation installed and the clean-up to the next start.
TEST_F(InstallTest, AFailureAtAnyChangeIsUndone)
{
    const Scenario s = MakeScenario();
    unsigned total = 0, namedNotRestored = 0;
    for (unsigned n = 1; total == 0 || n <= total; n++) {
        SCOPED_TRACE("change " + std::to_string(n));
        Prepare(s.shipped, s.package);
        ASSERT_FALSE(HasFatalFailure());
        SetFault(L"SIBRU_FAIL_AT", n);
        InstallResult result = RunInstall();
        unsigned made = ChangeCount();
        SetFault(L"SIBRU_FAIL_AT", 0);
        std::wstring log = LogText();
        if (result == InstallResult::Installed) {
            // The failed change came after the commit, or there was none.
            EXPECT_EQ(Utf8(kInstalledLog), Utf8(log));
            // A change with a fallback (a copy where a second name for the
            // file could not be made) fails without consequence.
            bool cleanUpLeft = PathPresent(WorkFolder(Target().Path()));
            if (n > made)
                total = made;
            ResetLogForTesting();
            EXPECT_TRUE(RecoverInterruptedInstall());
            EXPECT_EQ(cleanUpLeft ? "Завершаю прерванную установку...  ок!\r\n" : "", Utf8(LogText()));
            const FileTree installed = WithBackup(s.installed, s.shipped, s.copied, Target().Path(), RunningProgramBytes(), kPackageVersion);
            EXPECT_TRUE(installed == ReadTree(Target().Path()))
                << DescribeDifferences(installed, ReadTree(Target().Path()));
            EXPECT_TRUE(WithFolders(s.package) == ReadTree(Package().Path()));
            if (n > made)
                break;
            continue;
        }
        // The first two changes make the work folder and its journal, the
        // next ones build in it: until a change is recorded, nothing has
        // changed, nothing is undone and no undo is told.
        if (n <= 2) {
            EXPECT_EQ(InstallResult::NothingChanged, result);
        }
        EXPECT_TRUE(result == InstallResult::NothingChanged || result == InstallResult::RolledBack);
        const bool changed = result == InstallResult::RolledBack;
        const std::wstring failureEnd = changed ? kRolledBack : kNothingChanged;
        EXPECT_EQ(changed, log.find(L"Отменяю изменения...") != std::wstring::npos) << Utf8(log);
        ASSERT_GE(log.size(), failureEnd.size());
        EXPECT_EQ(Utf8(failureEnd), Utf8(log.substr(log.size() - failureEnd.size())));
        EXPECT_TRUE(s.shipped == ReadTree(Target().Path())) << DescribeDifferences(s.shipped, ReadTree(Target().Path()));
        EXPECT_TRUE(WithFolders(s.package) == ReadTree(Package().Path()));
        EXPECT_EQ("absent", Utf8(UninstallEntryText()));
        ResetLogForTesting();
        EXPECT_EQ(InstallResult::Installed, RunInstall());
        EXPECT_TRUE(WithBackup(s.installed, s.shipped, s.copied, Target().Path(), RunningProgramBytes(), kPackageVersion) ==
                    ReadTree(Target().Path()));
        if (n > 2) {
            Prepare(s.shipped, s.package);
            ASSERT_FALSE(HasFatalFailure());
            namedNotRestored += FailWithoutUndo(s, n, changed, Target().Path(), Package().Path());
        }
        if (HasFailure())
            break;
    }
    EXPECT_GT(total, 40u) << "every step makes changes";
    EXPECT_GT(namedNotRestored, 0u);
}


// A decoder start that fails for a passing reason, or a decoder the system
// ends before it writes anything, is tried again within the same change: the
// installation completes with as many changes as without the fault. One that
// keeps failing is reported with its cause, and everything is put back. No
// decoder is left running either way, also outside the installer's job.
TEST_F(InstallTest, DecoderStartsAreTriedAgainAndFailuresSayWhy)
{
    const Scenario s = MakeScenario();
    const wchar_t *const settings[] = {L"SIBRU_START_FAILS", L"SIBRU_START_ERROR", L"SIBRU_START_ABORTS",
                                       L"SIBRU_JOB_REFUSED", L"SIBRU_DECODER_TIMEOUT_MS", L"SIBRU_AS_XP",
                                       L"SIBRU_START_STALLS"};
    Prepare(s.shipped, s.package);
    ASSERT_FALSE(HasFatalFailure());
    SetFault(L"SIBRU_FAIL_AT", 0);
    ASSERT_EQ(InstallResult::Installed, RunInstall());
    const unsigned changes = ChangeCount();

    struct Case {
        const char *name;
        std::vector<std::pair<const wchar_t *, unsigned>> faults;
        std::wstring cause;  // what follows the failed file's line, %P for the package folder; empty: installed
        FileTree packageChanges = {};
    } cases[] = {
        {"two starts fail, the third runs", {{L"SIBRU_START_FAILS", 2}}, L""},
        {"two decoders end as they start", {{L"SIBRU_START_ABORTS", 2}}, L""},
        {"no job can take the decoders, as inside another job on Windows 7", {{L"SIBRU_JOB_REFUSED", 1}}, L""},
        {"every start fails", {{L"SIBRU_START_FAILS", 99}}, L"** Не удалось запустить xdelta3.exe (ошибка 1359).\r\n"},
        {"a scanner holds the decoder", {{L"SIBRU_START_FAILS", 99}, {L"SIBRU_START_ERROR", ERROR_SHARING_VIOLATION}},
         L"** Файл %P\\xdelta3.exe занят другой программой.\r\n"
         L"** Закройте Sibelius 6 и запустите setup.exe ещё раз.\r\n"},
        {"every decoder ends as it starts", {{L"SIBRU_START_ABORTS", 99}},
         L"** xdelta3.exe завершился с кодом 0xC0000142.\r\n"},
        {"a decoder outside the job hangs and runs out of time",
         {{L"SIBRU_JOB_REFUSED", 1}, {L"SIBRU_START_STALLS", 1}, {L"SIBRU_DECODER_TIMEOUT_MS", 1000}},
         L"** xdelta3.exe не завершился за 10 минут.\r\n"},
        // Without the attribute list that passes the decoder its one handle,
        // and without the job attribute: it inherits its error output all
        // the same, and no other decoder's.
        {"as on Windows XP", {{L"SIBRU_AS_XP", 1}}, L""},
        {"as on Windows XP, a delta the decoder refuses", {{L"SIBRU_AS_XP", 1}},
         L"** xdelta3.exe завершился с кодом 1.\r\n"
         L"** xdelta3: unavailable secondary compressor: LZMA: XD3_INTERNAL\r\n",
         {{Delta(kExe), Loaded().lzmaDelta1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FileTree package = Overlay(s.package, c.packageChanges);
        Prepare(s.shipped, package);
        ASSERT_FALSE(HasFatalFailure());
        for (const auto &fault : c.faults)
            SetFault(fault.first, fault.second);
        InstallResult result = RunInstall();
        unsigned made = ChangeCount();
        for (const wchar_t *name : settings)
            SetFault(name, 0);
        EXPECT_TRUE(ProcessesNamed(kDecoderName.c_str()).empty());
        if (c.cause.empty()) {
            EXPECT_EQ(InstallResult::Installed, result);
            EXPECT_EQ(changes, made);
            EXPECT_EQ(Utf8(kInstalledLog), Utf8(LogText()));
            const FileTree installed = WithBackup(s.installed, s.shipped, s.copied, Target().Path(), RunningProgramBytes(), kPackageVersion);
            EXPECT_TRUE(installed == ReadTree(Target().Path()))
                << DescribeDifferences(installed, ReadTree(Target().Path()));
            EXPECT_TRUE(WithFolders(s.package) == ReadTree(Package().Path()));
            continue;
        }
        std::wstring cause = c.cause;
        size_t at = cause.find(L"%P");
        if (at != std::wstring::npos)
            cause.replace(at, 2, Package().Path());
        EXPECT_EQ(InstallResult::RolledBack, result);
        EXPECT_EQ(Utf8(PatchingFailedSteps(L"Sibelius.exe") + cause + kRolledBack), Utf8(LogText()));
        EXPECT_TRUE(s.shipped == ReadTree(Target().Path())) << DescribeDifferences(s.shipped, ReadTree(Target().Path()));
        EXPECT_TRUE(WithFolders(package) == ReadTree(Package().Path()));
    }
}

// What the window's pump sees of the decoders while the language folder is
// being prepared: whether one ran, and whether one had ended by a later look.
struct DecodersSeen {
    bool running = false, ended = false;
};
static DecodersSeen decodersSeen;

static void LookAtDecoders()
{
    const wchar_t *log = LogText();
    const size_t length = wcslen(log), header = wcslen(MSG_PREPARE);
    if (length < header || wcscmp(log + length - header, MSG_PREPARE) != 0)
        return;
    const bool running = !ProcessesNamed(kDecoderName.c_str()).empty();
    decodersSeen.ended = decodersSeen.ended || (decodersSeen.running && !running);
    decodersSeen.running = decodersSeen.running || running;
}

// Sibelius.exe's delta does not depend on the new language folder: its
// decoder runs, and ends, while that folder is still being copied; the files
// of es.lproj wait for it. Whether it succeeds or fails there, the log and
// the trees are those of an installation whose steps ran one after another:
// a failure is reported on the patching step's line, after the copy's.
TEST_F(InstallTest, DecodersRunWhileTheLanguageFolderIsCopied)
{
    Scenario s = MakeScenario();
    // Enough files for the copy to outlast a decoder's run.
    FileTree more;
    for (int i = 0; i < 3000; i++)
        more[kEnglish + L"Help\\" + std::to_wstring(i % 30) + L"\\" + std::to_wstring(i) + L".txt"] = "help";
    s.shipped = Overlay(s.shipped, more);
    FileTree copies = more;
    for (const auto &entry : more)
        copies[kSpanish + entry.first.substr(kEnglish.size())] = entry.second;
    s.copied = Overlay(s.copied, copies);
    s.installed = Overlay(s.installed, copies);
    struct Case {
        const char *name;
        FileTree packageChanges;
        std::wstring log;
    } cases[] = {
        {"installed", {}, kInstalledLog},
        {"Sibelius.exe's decoder fails",
         {{Delta(kExe), Loaded().delta2}},
         PatchingFailedSteps(kExe) + kDeltaRefusedCause + kRolledBack},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FileTree package = Overlay(s.package, c.packageChanges);
        Prepare(s.shipped, package);
        ASSERT_FALSE(HasFatalFailure());
        decodersSeen = {};
        SetBusyPump(LookAtDecoders);
        const InstallResult result = RunInstall();
        SetBusyPump(nullptr);
        EXPECT_TRUE(decodersSeen.running);
        EXPECT_TRUE(decodersSeen.ended);
        EXPECT_EQ(Utf8(c.log), Utf8(LogText()));
        const FileTree target = ReadTree(Target().Path());
        if (c.packageChanges.empty()) {
            EXPECT_EQ(InstallResult::Installed, result);
            const FileTree installed = WithBackup(s.installed, s.shipped, s.copied, Target().Path(), RunningProgramBytes(), kPackageVersion);
            EXPECT_TRUE(installed == target) << DescribeDifferences(installed, target);
            EXPECT_TRUE(WithFolders(s.package) == ReadTree(Package().Path()));
        } else {
            EXPECT_EQ(InstallResult::RolledBack, result);
            EXPECT_TRUE(s.shipped == target) << DescribeDifferences(s.shipped, target);
            EXPECT_TRUE(WithFolders(package) == ReadTree(Package().Path()));
        }
        EXPECT_TRUE(ProcessesNamed(kDecoderName.c_str()).empty());
    }
}

// What would stop the installation is found before anything changes: the log
// names the cause, nothing is undone because nothing was done, and Install
// may be tried again once the cause is gone.
TEST_F(InstallTest, AnObstacleStopsInstallBeforeAnyChange)
{
    const Scenario s = MakeScenario();
    const std::wstring &es = kSpanish;
    struct Case {
        const char *name;
        std::wstring heldOpen;   // held without delete sharing
        std::wstring readOnly;
        InstallResult result;
        std::wstring detail;     // %T stands for the target folder
    } cases[] = {
        // Without the window there is no button to press again.
        {"a Spanish file in use", es + L"Spanish.txt", L"", InstallResult::FileInUse,
         L"** Файл Resources\\es.lproj\\Spanish.txt занят другой программой.\r\n"
         L"** Закройте Sibelius 6 и запустите setup.exe ещё раз.\r\n"},
        {"a managed file in use", L"Sibelius.exe", L"", InstallResult::FileInUse,
         L"** Файл Sibelius.exe занят другой программой.\r\n"
         L"** Закройте Sibelius 6 и запустите setup.exe ещё раз.\r\n"},
        {"the Spanish folder in use", es.substr(0, es.size() - 1), L"", InstallResult::FileInUse,
         L"** Папка Resources\\es.lproj занята другой программой.\r\n"
         L"** Закройте Sibelius 6 и запустите setup.exe ещё раз.\r\n"},
        // No right is missing: an administrator could not replace it either.
        {"a read-only file the package replaces", L"", kEsSari, InstallResult::NothingChanged,
         L"** Файл Resources\\es.lproj\\SARIResources.dll только для чтения.\r\n"
         L"** Снимите с него атрибут «Только чтение» и повторите попытку.\r\n"},
        {"a read-only Spanish file", L"", es + L"Spanish.txt", InstallResult::NothingChanged,
         L"** Файл Resources\\es.lproj\\Spanish.txt только для чтения.\r\n"
         L"** Снимите с него атрибут «Только чтение» и повторите попытку.\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Prepare(s.shipped, s.package);
        ASSERT_FALSE(HasFatalFailure());
        HANDLE held = INVALID_HANDLE_VALUE;
        if (!c.heldOpen.empty())
            held = CreateFileW((Target() / c.heldOpen).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (!c.readOnly.empty())
            SetFileAttributesW((Target() / c.readOnly).c_str(), FILE_ATTRIBUTE_READONLY);
        EXPECT_EQ(c.result, RunInstall());
        std::wstring detail = c.detail;
        size_t at = detail.find(L"%T");
        if (at != std::wstring::npos)
            detail.replace(at, 2, Target().Path());
        EXPECT_EQ(Utf8(L"Подготавливаю установку русского перевода...  ошибка!\r\n" + detail + kNothingChanged),
                  Utf8(LogText()));
        // Read once the file is free: it is held against reading too.
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        EXPECT_TRUE(s.shipped == ReadTree(Target().Path())) << DescribeDifferences(s.shipped, ReadTree(Target().Path()));
        EXPECT_TRUE(WithFolders(s.package) == ReadTree(Package().Path()));
        if (!c.readOnly.empty())
            SetFileAttributesW((Target() / c.readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
        ResetLogForTesting();
        EXPECT_EQ(InstallResult::Installed, RunInstall());
        EXPECT_TRUE(WithBackup(s.installed, s.shipped, s.copied, Target().Path(), RunningProgramBytes(), kPackageVersion) ==
                    ReadTree(Target().Path()));
    }
}

// The space Install needs, all of it on the target's volume: the new
// language folder, the package's files and the rebuilt files.
TEST_F(InstallTest, SpaceInstallNeeds)
{
    const Scenario s = MakeScenario();
    Prepare(s.shipped, s.package);
    ASSERT_FALSE(HasFatalFailure());
    uint64_t english = 0, files = 0, rebuiltFrom = 0, deltas = 0;
    for (const auto &entry : s.shipped)
        if (entry.first.rfind(kEnglish, 0) == 0)
            english += entry.second.size();
    for (const auto &entry : s.package)
        if (entry.first.rfind(kFilesEntry, 0) == 0)
            files += entry.second.size();
    for (size_t i = 0; ManagedFiles[i]; i++) {
        auto delta = s.package.find(Delta(ManagedFiles[i]));
        if (delta != s.package.end()) {
            deltas += delta->second.size();
            rebuiltFrom += s.shipped.at(ManagedFiles[i]).size();
        }
    }
    InstallWrites writes;
    ASSERT_TRUE(MeasureInstallWrites(&writes));
    // The backup adds a copy of the installer and the list of what was created.
    EXPECT_EQ(english + files + rebuiltFrom + deltas + RunningProgramBytes().size() + kCreatedListRoom,
              writes.target);

    struct Mb {
        uint64_t bytes, needed, free;
    } table[] = {
        {0, 0, 0}, {1, 1, 0}, {(1u << 20) - 1, 1, 0}, {1u << 20, 1, 1}, {(1u << 20) + 1, 2, 1},
        {uint64_t(5000) << 20, 5000, 5000},
    };
    for (const Mb &m : table) {
        EXPECT_EQ(m.needed, NeededMb(m.bytes)) << m.bytes;
        EXPECT_EQ(m.free, FreeMb(m.bytes)) << m.bytes;
    }
}

// Read-only files in the English folder and among the package's files: they
// install (the installer's copies of them are its own, and writable), the
// user's files keep their attribute, and a failure still puts everything
// back, with nothing left of the work folder.
TEST_F(InstallTest, ReadOnlyFilesCopiedDoNotStopTheUndo)
{
    const Scenario s = MakeScenario();
    const std::wstring readOnly[] = {kEnglish + L"Help.txt", kEnglish + L"Plugins\\Translate.plg"};
    struct Case {
        const char *name;
        bool damagedDelta;
    } cases[] = {{"installed", false}, {"undone", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileTree package = s.package;
        if (c.damagedDelta)
            package[Delta(kEsSari)] = "not a delta";
        Prepare(s.shipped, package);
        ASSERT_FALSE(HasFatalFailure());
        for (const std::wstring &name : readOnly)
            ASSERT_TRUE(SetFileAttributesW((Target() / name).c_str(), FILE_ATTRIBUTE_READONLY));
        ASSERT_TRUE(SetFileAttributesW((Package() / InFiles(L"ReadMe-ru.txt")).c_str(), FILE_ATTRIBUTE_READONLY));
        EXPECT_EQ(c.damagedDelta ? InstallResult::RolledBack : InstallResult::Installed, RunInstall()) << Utf8(LogText());
        const FileTree expected =
            c.damagedDelta ? s.shipped : WithBackup(s.installed, s.shipped, s.copied, Target().Path(), RunningProgramBytes(), kPackageVersion);
        EXPECT_TRUE(expected == ReadTree(Target().Path())) << DescribeDifferences(expected, ReadTree(Target().Path()));
        for (const std::wstring &name : readOnly)
            EXPECT_NE(0u, GetFileAttributesW((Target() / name).c_str()) & FILE_ATTRIBUTE_READONLY) << Utf8(name);
        // The folders the test wrote are removed with everything in them.
        for (const std::wstring &name : TreeNames(Target().Path()))
            SetFileAttributesW((Target() / name).c_str(), FILE_ATTRIBUTE_NORMAL);
        SetFileAttributesW((Package() / InFiles(L"ReadMe-ru.txt")).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// An entry of the translation's name already in "Programs and Features" (one
// left by an installation whose files have gone since) is taken over: its
// values are kept in the backup, and put back whenever the installation is
// undone, whichever of its last changes failed.
TEST_F(InstallTest, AnEntryAlreadyRegisteredIsTakenOverAndPutBackOnUndo)
{
    const Scenario s = MakeScenario();
    const std::wstring before = L"DisplayIcon = C:\\gone\\setup.exe\n"
                                L"DisplayName = Русский перевод для Sibelius 6.2\n"
                                L"UninstallString = C:\\gone\\setup.exe /UNINSTALL\n";
    Prepare(s.shipped, s.package);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(SetUninstallEntry(before));
    ASSERT_EQ(Utf8(before), Utf8(UninstallEntryText()));
    SetFault(L"SIBRU_FAIL_AT", 0);
    ASSERT_EQ(InstallResult::Installed, RunInstall()) << Utf8(LogText());
    const unsigned total = ChangeCount();
    const std::wstring entry = UninstallEntryText();
    EXPECT_EQ(Utf8(UninstallEntryFor(Target().Path(), EstimatedKbIn(entry), kPackageVersion)), Utf8(entry));
    // The values before, kept as one more original in the backup: the rest
    // of the target is what an installation leaves.
    EXPECT_TRUE(HasUsableBackup());
    const FileTree expected = WithBackup(s.installed, s.shipped, s.copied, Target().Path(), RunningProgramBytes(), kPackageVersion);
    FileTree actual = ReadTree(Target().Path()), extra;
    for (const auto &e : actual) {
        if (!expected.count(e.first))
            extra.insert(e);
    }
    ASSERT_EQ(1u, extra.size()) << Describe(extra);
    EXPECT_EQ(0u, extra.begin()->first.rfind(BackupFolder(L"") + L"\\o", 0)) << Describe(extra);
    actual.erase(extra.begin()->first);
    EXPECT_TRUE(expected == actual) << DescribeDifferences(expected, actual);

    // The last changes fail in turn: the entry written over, the backup's
    // list and copy of the installer, the commit.
    unsigned undone = 0;
    for (unsigned n = total - 8; n <= total; n++) {
        SCOPED_TRACE("change " + std::to_string(n));
        Prepare(s.shipped, s.package);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(SetUninstallEntry(before));
        SetFault(L"SIBRU_FAIL_AT", n);
        InstallResult result = RunInstall();
        SetFault(L"SIBRU_FAIL_AT", 0);
        if (result == InstallResult::Installed) {
            EXPECT_EQ(Utf8(UninstallEntryFor(Target().Path(), EstimatedKbIn(UninstallEntryText()), kPackageVersion)),
                      Utf8(UninstallEntryText()));
            continue;
        }
        EXPECT_EQ(InstallResult::RolledBack, result) << Utf8(LogText());
        EXPECT_EQ(Utf8(before), Utf8(UninstallEntryText()));
        undone++;
        EXPECT_TRUE(s.shipped == ReadTree(Target().Path())) << DescribeDifferences(s.shipped, ReadTree(Target().Path()));
    }
    EXPECT_GE(undone, 5u);
}

// The names of what was not put back are kept up to a limit; beyond it the
// log still counts the rest, so that no failure goes unsaid.
TEST_F(InstallTest, WhatWasNotPutBackIsCountedBeyondTheNamesKept)
{
    for (size_t count : {UndoReport::kNames, UndoReport::kNames + 5}) {
        SCOPED_TRACE(count);
        ResetLogForTesting();
        UndoReport report;
        std::wstring expected;
        for (size_t i = 0; i < count; i++) {
            const std::wstring name = L"Resources\\es.lproj\\file" + std::to_wstring(i) + L".txt";
            if (i < UndoReport::kNames) {
                wcscpy(report.names[i], name.c_str());
                expected += L"** Не удалось вернуть на место " + name + L".\r\n";
            }
            report.notRestoredCount++;
        }
        if (count > UndoReport::kNames)
            expected += L"** ... и ещё " + std::to_wstring(count - UndoReport::kNames) + L".\r\n";
        wcscpy(report.keptFolder, L"C:\\Sibelius 6\\.velmorand.install");
        expected += L"** Прежние файлы сохранены в папке C:\\Sibelius 6\\.velmorand.install.\r\n";
        ReportNotRestored(report);
        EXPECT_EQ(Utf8(expected), Utf8(LogText()));
    }
}

