// setup.exe /S under Wine: start-up and Install with no window at all, the
// exit code and the log file (/LOG) compared whole; the usage box; the same
// log beside the window; an unattended copy that waits for a running one.
#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include "app_driver.h"
#include "checks/package.h"
#include "common/faults.h"
#include "common/handles.h"
#include "common/product.h"
#include "file_tree.h"
#include "install_session.h"
#include "resource.h"
#include "test_support.h"
#include "transcripts.h"

namespace {

const std::wstring kSariLib = L"SARILib.dll";
const std::wstring kFaultsExe = L"setup_faults.exe";

const std::wstring kPatchingFailed = PatchingFailedSteps(L"SARILib.dll");

// The package's files, relative to the target they are laid over.
FileTree PackageFiles()
{
    return WithFolders({
        {L"ReadMe-ru.txt", "о переводе"},
        {kSpanish + L"Strings\\Menus.txt", "Файл Правка Вид"},
    });
}

// A package's delta from SARILib.dll as shipped to its translation, made once.
const FileTree &SariLibDelta()
{
    static const FileTree delta = [] {
        const FileTree shipped = SibeliusAsShipped(VersionFixture());
        FileTree package;
        std::string output;
        if (!AddDelta(&package, BuiltDecoderExe(), kSariLib, shipped.at(kSariLib), Translate(shipped.at(kSariLib)),
                      &output))
            ADD_FAILURE() << output;
        return package;
    }();
    return delta;
}

// Where a case's folders and log file are, in a fresh folder of its own.
struct Layout {
    std::wstring target, package, log;
};

// A Sibelius installation as shipped, registered, and a package for it with
// files and a delta for SARILib.dll; the test build with fault points beside
// setup.exe.
Layout LayOut(const TempDir &work)
{
    Layout l{work / L"Sibelius 6", work / L"пакет перевода", work / L"журнал установки.log"};
    FileTree package = Overlay(InFilesFolder(PackageFiles()), SariLibDelta());
    EXPECT_TRUE(AddPrograms(&package, BuiltSetupExe(), BuiltDecoderExe()));
    EXPECT_TRUE(ReadBytes(TestBinDir() + L"\\" + kFaultsExe, &package[kFaultsExe]));
    EXPECT_TRUE(WriteTree(l.target, SibeliusAsShipped(VersionFixture())));
    EXPECT_TRUE(WriteTree(l.package, package));
    SetTargetRegistry(l.target);
    DeleteUninstallEntry();
    return l;
}

// The target `target` after a successful installation by setup.exe, its
// backup with it.
FileTree InstalledTarget(const std::wstring &target)
{
    const FileTree shipped = SibeliusAsShipped(VersionFixture());
    const FileTree patchTime = AtPatchTime(shipped, PackageFiles());
    FileTree t = patchTime;
    t[kSariLib] = Translate(shipped.at(kSariLib));
    t[kMarkerName] = kMarkerBytes;
    return WithBackup(t, shipped, patchTime, target, ReadBytesOrEmpty(BuiltSetupExe()), "");
}

// One start of a program from the package folder.
struct Invocation {
    std::wstring program;
    std::wstring arguments;   // with marks for the layout's paths (Filled)
    std::vector<EnvVar> env;
    DWORD code;
    std::optional<std::wstring> log;   // the whole log file, with marks; none: not created
};

// `text` with %LOG%, %TARGET% and %PACKAGE% replaced by the layout's paths.
std::wstring Filled(std::wstring text, const Layout &l)
{
    const std::pair<std::wstring, std::wstring> marks[] = {
        {L"%LOG%", l.log}, {L"%TARGET%", l.target}, {L"%PACKAGE%", l.package}};
    for (const auto &mark : marks) {
        for (size_t at; (at = text.find(mark.first)) != std::wstring::npos;)
            text.replace(at, mark.first.size(), mark.second);
    }
    return text;
}

// Whether the registry names a Sibelius folder, which the log's header then
// names too.
bool TargetRegistered()
{
    RegKey key;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTargetRegistryKey, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.Out()) ==
           ERROR_SUCCESS;
}

// Checks the log file at `path` of a run of `exe` with `arguments`: its
// header, and its last line with `code` (none: the run was ended), and
// returns the transcript between them.
std::wstring LoggedTranscript(const std::wstring &path, const std::wstring &exe, const std::wstring &arguments,
                              const std::wstring &target, std::optional<unsigned> code)
{
    std::wstring transcript;
    EXPECT_EQ("", CheckLogFile(ReadBytesOrEmpty(path), {L"\"" + exe + L"\" " + arguments, target, code}, &transcript));
    return transcript;
}

// Starts the run's program and waits for its end, watching its windows all
// the while: none may ever be visible. Then compares the exit code and the
// log file: its header's shape, the transcript whole, the exit code's line.
void RunShowingNothing(const Layout &l, const Invocation &run)
{
    SCOPED_TRACE(Utf8(run.program) + " " + Utf8(run.arguments));
    DeleteFileW(l.log.c_str());
    SetupApp app;
    const std::wstring exe = l.package + L"\\" + run.program, arguments = Filled(run.arguments, l);
    const std::wstring target = TargetRegistered() ? l.target : L"";
    ASSERT_TRUE(app.Launch(exe, l.package, run.env, arguments));
    DWORD code = 99;
    bool shown = true;
    ASSERT_TRUE(app.WaitForExitWatchingWindows(&code, &shown, kProgramTimeoutMs));
    EXPECT_FALSE(shown);
    EXPECT_EQ(run.code, code);
    // A run the test build ended has no closing line.
    std::optional<unsigned> closed;
    if (code != kCrashExitCode)
        closed = code;
    if (run.log)
        EXPECT_EQ(Utf8(Filled(*run.log, l)), Utf8(LoggedTranscript(l.log, exe, arguments, target, closed)));
    else
        EXPECT_FALSE(PathPresent(l.log));
}

// While it lives, Wine tells the programs named `exes` that they run on the
// Windows version `version` (Wine's own names: "winxp", "win7"), as Wine's
// configuration does per program.
class WineReportsWindows {
public:
    WineReportsWindows(const std::wstring &version, std::vector<std::wstring> exes) : exes_(std::move(exes))
    {
        for (const std::wstring &exe : exes_) {
            RegKey key;
            EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, Key(exe).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                                     nullptr, key.Out(), nullptr));
            EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key.Get(), L"Version", 0, REG_SZ,
                                                    reinterpret_cast<const BYTE *>(version.c_str()),
                                                    DWORD((version.size() + 1) * sizeof(WCHAR))));
        }
    }
    ~WineReportsWindows()
    {
        for (const std::wstring &exe : exes_)
            RegDeleteTreeW(HKEY_CURRENT_USER, Key(exe).c_str());
    }
    WineReportsWindows(const WineReportsWindows &) = delete;
    WineReportsWindows &operator=(const WineReportsWindows &) = delete;

private:
    static std::wstring Key(const std::wstring &exe) { return L"Software\\Wine\\AppDefaults\\" + exe; }
    std::vector<std::wstring> exes_;
};

class UnattendedTest : public ::testing::Test {
protected:
    void TearDown() override { DeleteTargetRegistry(); }
};

} // namespace

// Each way an unattended run can end, told by its exit code and its log,
// with the target and the package as that ending leaves them: installed, or
// exactly as they were. A run that could not put everything back is followed
// by a run whose start-up cannot undo it either, then by one that can.
TEST_F(UnattendedTest, ExitCodeAndLogTellHowItEnded)
{
    const std::wstring log = L"\"/LOG=%LOG%\"";
    // The 28th change is the swap of SARILib.dll, once its record is
    // written: the first two make the work folder and its journal, the third
    // starts the decoder, the next 23 rebuild the Spanish folder and copy the
    // package's files. Undoing fails too, then and at the next start.
    const std::vector<EnvVar> failPatching = {{L"SIBRU_FAIL_AT", L"28"}, {L"SIBRU_FAIL_UNDO", L"1"}};
    const std::vector<EnvVar> failUndo = {{L"SIBRU_FAIL_UNDO", L"1"}};
    const std::wstring notRestored = L"** Не удалось вернуть на место SARILib.dll.\r\n"
                                     L"** Не удалось вернуть на место Resources\\es.lproj\\Strings\\Menus.txt.\r\n"
                                     L"** Не удалось вернуть на место ReadMe-ru.txt.\r\n"
                                     L"** Не удалось вернуть на место Resources\\es.lproj.\r\n"
                                     L"** Прежние файлы сохранены в папке %TARGET%\\.velmorand.install.\r\n";
    struct Case {
        const char *name;
        std::function<void(const Layout &)> arrange;
        std::vector<Invocation> runs;
        bool installed;   // after the last run; otherwise all as it was
        bool asXp = false;   // every run sees Windows XP
    } cases[] = {
        {"ready: installed", [](const Layout &) {},
         {{kSetupName, L"-s \"-Log=%LOG%\"", {}, 0, kReadyLog + kInstalledLog}}, true},
        // The package is only read: the folder it was unpacked to installs
        // again after a removal, and is as it was after both.
        {"installed, removed and installed again from one package", [](const Layout &) {},
         {{kSetupName, L"/S " + log, {}, 0, kReadyLog + kInstalledLog},
          {kSetupName, L"/S /UNINSTALL " + log, {}, 0, kRemovalReadyLog + kRemovedLog},
          {kSetupName, L"/S " + log, {}, 0, kReadyLog + kInstalledLog}},
         true},
        {"the marker: already installed",
         [](const Layout &l) { ASSERT_TRUE(WriteBytes(l.target + L"\\" + kMarkerName, kMarkerBytes)); },
         {{kSetupName, L"/S " + log, {}, 1, kAlreadyInstalledLog}}, false},
        {"no registry entry: not ready", [](const Layout &) { DeleteTargetRegistry(); },
         {{kSetupName, L"/S " + log, {}, 2, kTargetNotFoundLog}}, false},
        {"a corrupt delta: undone",
         [](const Layout &l) {
             ASSERT_TRUE(WriteBytes(Join(l.package, Delta(kSariLib)), "not a VCDIFF delta at all"));
         },
         {{kSetupName, L"/S " + log, {}, 3, kReadyLog + kPatchingFailed + kDeltaRefusedCause + kRolledBack}}, false},
        // Not a matter of rights: the file is named, and the advice is not
        // to ask for an administrator.
        {"a read-only file to replace: stopped before any change",
         [](const Layout &l) {
             ASSERT_TRUE(SetFileAttributesW((l.target + L"\\" + kSariLib).c_str(), FILE_ATTRIBUTE_READONLY));
         },
         {{kSetupName, L"/S " + log, {}, 2,
           kReadyLog + L"Подготавливаю установку русского перевода...  ошибка!\r\n"
                       L"** Файл SARILib.dll только для чтения.\r\n"
                       L"** Снимите с него атрибут «Только чтение» и повторите попытку.\r\n" +
               kNothingChanged}},
         false},
        {"a failed undo: incomplete, then undone by a later start", [](const Layout &) {},
         {{kFaultsExe, L"/S " + log, failPatching, 4,
           kReadyLog + kPatchingFailed + L"Отменяю изменения...  ошибка!\r\n" + notRestored + L"\r\n" +
               kFailedSummary},
          {kFaultsExe, L"/S " + log, failUndo, 4,
           NotReadyLog(L"Ищу Sibelius 6...  ок!\r\nОтменяю прерванную установку...  ошибка!\r\n" + notRestored)},
          {kSetupName, L"/S " + log, {}, 0, kRecoveredReadyLog + kInstalledLog}},
         true},
        // The removal started from the package folder, with nothing installed.
        {"/UNINSTALL, nothing installed: nothing to remove", [](const Layout &) {},
         {{kSetupName, L"/S /UNINSTALL " + log, {}, 1, NotReadyLog(L"Ищу Sibelius 6...  ок!\r\n" + kNotInstalledChecks)}},
         false},
        {"an unknown option: usage error", [](const Layout &) {},
         {{kSetupName, L"/S " + log + L" /QB", {}, 5, std::nullopt}}, false},
        {"what deployment tools pass for /S, and /NORESTART", [](const Layout &) {},
         {{kSetupName, L"/VERYSILENT /NORESTART " + log, {}, 0, kReadyLog + kInstalledLog}}, true},
        // A service, or SYSTEM with no user's desktop: no window, no box.
        {"no visible desktop, without /S: an unknown option, no box", [](const Layout &) {},
         {{kFaultsExe, log + L" /QB", {{L"SIBRU_NO_DESKTOP", L"1"}}, 5, std::nullopt}}, false},
        {"no visible desktop, without /S: run as with /S", [](const Layout &) {},
         {{kFaultsExe, L"/UNINSTALL " + log, {{L"SIBRU_NO_DESKTOP", L"1"}}, 1,
           NotReadyLog(L"Ищу Sibelius 6...  ок!\r\n" + kNotInstalledChecks)}},
         false},
        // Windows XP as the program sees it: Wine reports version 5.1, and
        // the test build finds none of the functions later versions added.
        // An install ended at the swap of SARILib.dll, undone by the next
        // start, which installs; a removal; and the release build's install.
        {"as on Windows XP: an ended install undone, installed, removed, installed", [](const Layout &) {},
         {{kFaultsExe, L"/S " + log, {{L"SIBRU_AS_XP", L"1"}, {L"SIBRU_CRASH_AT", L"28"}}, kCrashExitCode,
           kReadyLog + L"Подготавливаю установку русского перевода...  ок!\r\n"
                       L"Копирую файлы...  ок!\r\n"
                       L"Изменяю файлы ресурсов..."},
          {kFaultsExe, L"/S " + log, {{L"SIBRU_AS_XP", L"1"}}, 0, kRecoveredReadyLog + kInstalledLog},
          {kFaultsExe, L"/S /UNINSTALL " + log, {{L"SIBRU_AS_XP", L"1"}}, 0, kRemovalReadyLog + kRemovedLog},
          {kSetupName, L"/S " + log, {}, 0, kReadyLog + kInstalledLog}},
         true, true},
        {"a log file that cannot be created: its own code", [](const Layout &) {},
         {{kSetupName, L"/S \"/LOG=%LOG%\\x.log\"", {}, 7, std::nullopt}}, false},
        {"/? with /S: nothing shown, nothing done", [](const Layout &) {},
         {{kSetupName, L"/S /? " + log, {}, 0, std::nullopt}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<WineReportsWindows> xp;
        if (c.asXp)
            xp.emplace(L"winxp", std::vector<std::wstring>{kSetupName, kFaultsExe});
        TempDir work;
        const Layout l = LayOut(work);
        c.arrange(l);
        if (HasFatalFailure())
            return;
        const FileTree targetBefore = ReadTree(l.target), packageBefore = ReadTree(l.package);
        for (const Invocation &run : c.runs) {
            RunShowingNothing(l, run);
            if (HasFatalFailure())
                return;
            // The log's header names the version the program was told.
            if (c.asXp && run.log) {
                EXPECT_NE(std::string::npos, ReadBytesOrEmpty(l.log).find("\r\nWindows: 5.1.2600 Service Pack 3, "))
                    << ReadBytesOrEmpty(l.log);
            }
        }
        const FileTree targetAfter = c.installed ? InstalledTarget(l.target) : targetBefore;
        const FileTree &packageAfter = packageBefore;  // only ever read
        const FileTree targetNow = ReadTree(l.target), packageNow = ReadTree(l.package);
        EXPECT_TRUE(targetAfter == targetNow) << DescribeDifferences(targetAfter, targetNow);
        EXPECT_TRUE(packageAfter == packageNow) << DescribeDifferences(packageAfter, packageNow);
        const std::wstring entry = UninstallEntryText();
        EXPECT_EQ(Utf8(c.installed ? UninstallEntryFor(l.target, EstimatedKbIn(entry), "") : L"absent"), Utf8(entry));
        DeleteTargetRegistry();
    }
}

// Without /S the usage shows in a message box, the program's only window;
// an option not understood is named above it. Nothing else happens: no log
// file, no change.
TEST_F(UnattendedTest, WithoutSTheUsageShowsInABox)
{
    struct Case {
        const char *name;
        std::wstring arguments;
        DWORD code;
        std::wstring text;
    } cases[] = {
        {"an unknown option", L"\"/LOG=%LOG%\" -QB", 5, L"Неверный параметр: -QB\n\n" + kUsage},
        {"/?", L"/? \"/LOG=%LOG%\"", 0, kUsage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir work;
        const Layout l = LayOut(work);
        const FileTree targetBefore = ReadTree(l.target), packageBefore = ReadTree(l.package);
        SetupApp app;
        ASSERT_TRUE(app.Launch(PackagePath(kSetupFormat, l.package), l.package, {}, Filled(c.arguments, l)));
        MessageBoxContent box;
        ASSERT_TRUE(app.WaitForMessageBox(&box));
        EXPECT_EQ(Utf8(L"Русский перевод для Sibelius 6.2"), Utf8(box.caption));
        EXPECT_EQ(Utf8(c.text), Utf8(box.text));
        EXPECT_EQ(1u, app.VisibleWindowCount()) << "the box is the program's only window";
        ASSERT_TRUE(PostMessageW(box.box, WM_COMMAND, IDOK, 0));
        DWORD code = 99;
        ASSERT_TRUE(app.WaitForExit(&code));
        EXPECT_EQ(c.code, code);
        EXPECT_FALSE(PathPresent(l.log));
        EXPECT_TRUE(targetBefore == ReadTree(l.target));
        EXPECT_TRUE(packageBefore == ReadTree(l.package));
        DeleteTargetRegistry();
    }
}

// /LOG without /S: the window as always, and the same transcript in the file.
TEST_F(UnattendedTest, TheWindowWritesItsLogToTheFileToo)
{
    TempDir work;
    const Layout l = LayOut(work);
    SetupApp app;
    const std::wstring exe = PackagePath(kSetupFormat, l.package), arguments = L"\"/log=" + l.log + L"\"";
    ASSERT_TRUE(app.Launch(exe, l.package, {}, arguments));
    ASSERT_TRUE(app.WaitForStartUp());
    EXPECT_EQ(Utf8(kReadyLog), Utf8(app.Text(IDC_LOG)));
    EXPECT_EQ(Utf8(kReadyLog), Utf8(LoggedTranscript(l.log, exe, arguments, l.target, std::nullopt)));
    ASSERT_TRUE(app.PressKey(VK_RETURN));
    ASSERT_TRUE(app.WaitForLogEnding({kInstalledEnding, kRolledBack, kNothingChanged, kFailedSummary}))
        << Utf8(app.Text(IDC_LOG));
    EXPECT_EQ(Utf8(kReadyLog + kInstalledLog), Utf8(app.Text(IDC_LOG)));
    EXPECT_EQ(Utf8(kReadyLog + kInstalledLog), Utf8(LoggedTranscript(l.log, exe, arguments, l.target, std::nullopt)));
    ExpectInstallOverThenExit(&app);
    // The window's run ends with 0, which the log's last line says too.
    EXPECT_EQ(Utf8(kReadyLog + kInstalledLog), Utf8(LoggedTranscript(l.log, exe, arguments, l.target, 0u)));
}

// A file that must change, held by another program (Sibelius itself, or a
// virus scanner), stops Install before its first change: the log says what
// to do without a window, nothing is undone because nothing was changed, the
// exit code is the one for a file in use. Once it is let go, Install runs.
TEST_F(UnattendedTest, AFileInUseEndsWithItsOwnCodeAndNoUndo)
{
    TempDir work;
    const Layout l = LayOut(work);
    const FileTree targetBefore = ReadTree(l.target), packageBefore = ReadTree(l.package);
    {
        // Others may read it, as the start-up's checks do, but not move it.
        ObjectHandle held(CreateFileW((l.target + L"\\" + kSariLib).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held.IsValid());
        RunShowingNothing(l, {kSetupName, L"/S \"/LOG=%LOG%\"", {}, 6,
                              kReadyLog + L"Подготавливаю установку русского перевода...  ошибка!\r\n"
                                          L"** Файл SARILib.dll занят другой программой.\r\n"
                                          L"** Закройте Sibelius 6 и запустите setup.exe ещё раз.\r\n" +
                                  kNothingChanged});
    }
    const FileTree targetNow = ReadTree(l.target), packageNow = ReadTree(l.package);
    EXPECT_TRUE(targetBefore == targetNow) << DescribeDifferences(targetBefore, targetNow);
    EXPECT_TRUE(packageBefore == packageNow) << DescribeDifferences(packageBefore, packageNow);
    RunShowingNothing(l, {kSetupName, L"/S \"/LOG=%LOG%\"", {}, 0, kReadyLog + kInstalledLog});
}

namespace {

// Watches `app` for `ms`: it must neither end nor show a window meanwhile.
void ExpectWaitingUnseen(const SetupApp &app, DWORD ms)
{
    for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(20)) {
        ASSERT_FALSE(app.HasEnded());
        ASSERT_FALSE(app.ShowsAnyWindow());
    }
}

// Whether a running copy holds the one-copy mutex under its machine-wide
// name, which copies in other sessions and accounts see, and not under the
// session's own.
bool HeldMachineWide()
{
    ObjectHandle global(OpenMutexW(SYNCHRONIZE, FALSE, kInstanceMutexName));
    ObjectHandle local(OpenMutexW(SYNCHRONIZE, FALSE, kLocalInstanceMutexName));
    return global.IsValid() && !local.IsValid();
}

} // namespace

// An unattended copy that another has kept waiting past its time ends with
// Windows Installer's code for it, 1618, on which deployment tools try again:
// nothing changed, no log file touched. (The test build waits half a second
// instead of an hour.)
TEST_F(UnattendedTest, ACopyKeptWaitingTooLongEndsWith1618)
{
    TempDir work;
    const Layout l = LayOut(work);
    SetupApp first;
    ASSERT_TRUE(first.Start(PackagePath(kSetupFormat, l.package), l.package));
    const FileTree targetBefore = ReadTree(l.target);
    for (const wchar_t *options : {L"/S", L"/S /UNINSTALL"}) {
        SCOPED_TRACE(Utf8(options));
        RunShowingNothing(l, {kFaultsExe, std::wstring(options) + L" \"/LOG=%LOG%\"",
                              {{L"SIBRU_INSTANCE_WAIT_MS", L"500"}}, 1618, std::nullopt});
    }
    EXPECT_TRUE(targetBefore == ReadTree(l.target));
    ASSERT_TRUE(first.Click(IDC_EXIT));
    DWORD code = 99;
    ASSERT_TRUE(first.WaitForExit(&code));
}

// An unattended copy started while a user's window is open waits, unseen and
// without touching its log file, until the window is closed; then it installs.
TEST_F(UnattendedTest, ASecondCopyWaitsForAnOpenWindow)
{
    TempDir work;
    const Layout l = LayOut(work);
    SetupApp first;
    ASSERT_TRUE(first.Start(PackagePath(kSetupFormat, l.package), l.package));
    EXPECT_TRUE(HeldMachineWide());
    SetupApp second;
    ASSERT_TRUE(second.Launch(PackagePath(kSetupFormat, l.package), l.package, {}, L"/S \"/LOG=" + l.log + L"\""));
    ExpectWaitingUnseen(second, 3000);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(PathPresent(l.log));
    EXPECT_EQ(Utf8(kReadyLog), Utf8(first.Text(IDC_LOG)));
    EXPECT_TRUE(first.IsEnabled(IDC_INSTALL));
    const FileTree packageBefore = ReadTree(l.package);
    EXPECT_TRUE(SibeliusAsShipped(VersionFixture()) == ReadTree(l.target));

    ASSERT_TRUE(first.Click(IDC_EXIT));
    DWORD code = 99;
    ASSERT_TRUE(first.WaitForExit(&code));
    EXPECT_EQ(0u, code);
    bool shown = true;
    ASSERT_TRUE(second.WaitForExitWatchingWindows(&code, &shown, kProgramTimeoutMs));
    EXPECT_FALSE(shown);
    EXPECT_EQ(0u, code);
    EXPECT_EQ(Utf8(kReadyLog + kInstalledLog), Utf8(LoggedTranscript(l.log, PackagePath(kSetupFormat, l.package),
                                                                     L"/S \"/LOG=" + l.log + L"\"", l.target, 0u)));
    const FileTree targetNow = ReadTree(l.target), packageNow = ReadTree(l.package);
    EXPECT_TRUE(InstalledTarget(l.target) == targetNow) << DescribeDifferences(InstalledTarget(l.target), targetNow);
    EXPECT_TRUE(packageBefore == packageNow) << DescribeDifferences(packageBefore, packageNow);
}

// An unattended copy ended midway leaves its log up to that point. The one
// waiting for it then runs: it undoes what the first had begun and installs.
TEST_F(UnattendedTest, AnEndedCopyLeavesItsLogAndTheWaitingOneTakesOver)
{
    TempDir work;
    const Layout l = LayOut(work);
    const std::wstring firstLog = work / L"first.log";
    const FileTree packageBefore = ReadTree(l.package);
    SetupApp first;
    // The second change makes Install's journal; the first stops right after it.
    ASSERT_TRUE(first.Launch(l.package + L"\\" + kFaultsExe, l.package, {{L"SIBRU_PAUSE_AT", L"2"}},
                             L"/S \"/LOG=" + firstLog + L"\""));
    ASSERT_TRUE(WaitUntil([&] { return PathPresent(JournalIn(l.target)); }, kProgramTimeoutMs));
    SetupApp second;
    ASSERT_TRUE(second.Launch(PackagePath(kSetupFormat, l.package), l.package, {}, L"/S \"/LOG=" + l.log + L"\""));
    ExpectWaitingUnseen(second, 3000);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(PathPresent(l.log));

    ASSERT_TRUE(first.End());
    // Ended from outside: no exit code at its end.
    EXPECT_EQ(Utf8(kReadyLog + L"Подготавливаю установку русского перевода..."),
              Utf8(LoggedTranscript(firstLog, l.package + L"\\" + kFaultsExe, L"/S \"/LOG=" + firstLog + L"\"",
                                    l.target, std::nullopt)));
    DWORD code = 99;
    bool shown = true;
    ASSERT_TRUE(second.WaitForExitWatchingWindows(&code, &shown, kProgramTimeoutMs));
    EXPECT_FALSE(shown);
    EXPECT_EQ(0u, code);
    EXPECT_EQ(Utf8(kRecoveredReadyLog + kInstalledLog),
              Utf8(LoggedTranscript(l.log, PackagePath(kSetupFormat, l.package), L"/S \"/LOG=" + l.log + L"\"",
                                    l.target, 0u)));
    const FileTree targetNow = ReadTree(l.target), packageNow = ReadTree(l.package);
    EXPECT_TRUE(InstalledTarget(l.target) == targetNow) << DescribeDifferences(InstalledTarget(l.target), targetNow);
    EXPECT_TRUE(packageBefore == packageNow) << DescribeDifferences(packageBefore, packageNow);
}

// A user's copy and an unattended one (a deployment agent's, say) started
// together after an installation was ended midway: whichever takes the
// one-copy mutex undoes that installation while the other waits, so that it
// is undone once. A window that comes first is closed without installing,
// and the unattended copy installs then; an unattended copy that comes first
// installs, and the window copy finds the translation installed or, if that
// takes over 10 s, ends showing nothing. Under Wine the copy started first
// comes first, but nothing promises it. Both copies run in one session here;
// that the mutex is held under its machine-wide name is checked apart.
TEST_F(UnattendedTest, TwoCopiesFindingAnEndedInstallationUndoItOnce)
{
    TempDir work;
    const Layout l = LayOut(work);
    const FileTree targetBefore = ReadTree(l.target), packageBefore = ReadTree(l.package);
    {
        // Ended after its 12th change, among those that rebuild the Spanish
        // folder and copy the package's files.
        SetupApp ended;
        ASSERT_TRUE(ended.Launch(l.package + L"\\" + kFaultsExe, l.package, {{L"SIBRU_CRASH_AT", L"12"}}, L"/S"));
        DWORD code = 0;
        ASSERT_TRUE(ended.WaitForExit(&code, kProgramTimeoutMs));
        ASSERT_EQ(0xDEADu, code);
    }
    ASSERT_TRUE(PathPresent(JournalIn(l.target)));
    ASSERT_FALSE(targetBefore == ReadTree(l.target)) << "the ended copy changed nothing";

    ASSERT_TRUE(NoCopyRunning());
    SetupApp window, unattended;
    ASSERT_TRUE(window.Launch(PackagePath(kSetupFormat, l.package), l.package)) << window.StartFailure();
    ASSERT_TRUE(unattended.Launch(PackagePath(kSetupFormat, l.package), l.package, {}, L"/S \"/LOG=" + l.log + L"\""))
        << unattended.StartFailure();
    const bool windowRuns = window.WaitForStartUp();
    DWORD code = 99;
    bool shown = true;
    if (windowRuns && !unattended.HasEnded()) {
        SCOPED_TRACE("the window came first");
        EXPECT_EQ(Utf8(kRecoveredReadyLog), Utf8(window.Text(IDC_LOG)));
        EXPECT_TRUE(HeldMachineWide());
        // Long enough for a copy that did not wait to have started up and
        // installed by now.
        ExpectWaitingUnseen(unattended, 2000);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_FALSE(PathPresent(l.log));
        const FileTree targetNow = ReadTree(l.target), packageNow = ReadTree(l.package);
        EXPECT_TRUE(targetBefore == targetNow) << DescribeDifferences(targetBefore, targetNow);
        EXPECT_TRUE(packageBefore == packageNow) << DescribeDifferences(packageBefore, packageNow);
        ASSERT_TRUE(window.Click(IDC_EXIT));
        ASSERT_TRUE(window.WaitForExit(&code));
        EXPECT_EQ(0u, code);
        ASSERT_TRUE(unattended.WaitForExitWatchingWindows(&code, &shown, kProgramTimeoutMs));
        EXPECT_EQ(Utf8(kReadyLog + kInstalledLog), Utf8(LoggedTranscript(l.log, PackagePath(kSetupFormat, l.package),
                                                                         L"/S \"/LOG=" + l.log + L"\"", l.target, 0u)));
    } else {
        SCOPED_TRACE("the unattended copy came first");
        ASSERT_TRUE(unattended.WaitForExitWatchingWindows(&code, &shown, kProgramTimeoutMs));
        EXPECT_EQ(Utf8(kRecoveredReadyLog + kInstalledLog),
                  Utf8(LoggedTranscript(l.log, PackagePath(kSetupFormat, l.package), L"/S \"/LOG=" + l.log + L"\"",
                                        l.target, 0u)));
        DWORD windowCode = 99;
        if (windowRuns) {
            EXPECT_EQ(Utf8(kInstalledWithBackupLog), Utf8(window.Text(IDC_LOG)));
            ASSERT_TRUE(window.Click(IDC_EXIT));
        }
        ASSERT_TRUE(window.WaitForExit(&windowCode));
        EXPECT_EQ(0u, windowCode);
    }
    EXPECT_FALSE(shown);
    EXPECT_EQ(0u, code);
    const FileTree targetNow = ReadTree(l.target), packageNow = ReadTree(l.package);
    EXPECT_TRUE(InstalledTarget(l.target) == targetNow) << DescribeDifferences(InstalledTarget(l.target), targetNow);
    EXPECT_TRUE(packageBefore == packageNow) << DescribeDifferences(packageBefore, packageNow);
}

namespace {

// The folder of a package shared between machines, from shared-package.sh:
// written in its step "write", read-only in its step "install". Empty when
// the test does not run under that script.
std::wstring SharedPackageFolder(std::wstring *step)
{
    WCHAR folder[MAX_PATH], value[16];
    DWORD chars = GetEnvironmentVariableW(L"SIBRU_SHARED_PACKAGE", folder, MAX_PATH);
    DWORD stepChars = GetEnvironmentVariableW(L"SIBRU_SHARED_STEP", value, 16);
    if (chars == 0 || chars >= MAX_PATH || stepChars == 0 || stepChars >= 16)
        return {};
    *step = value;
    return folder;
}

} // namespace

// One package on a read-only share, as a school's administrator deploys it:
// shared-package.sh runs this in two Wine prefixes, two machines, at the same
// time. Each installs from it, removes, and installs again; the package is
// never written, and nothing of it is needed after an installation.
TEST_F(UnattendedTest, APackageOnAReadOnlyShareInstallsEveryMachine)
{
    std::wstring step;
    const std::wstring share = SharedPackageFolder(&step);
    if (share.empty())
        GTEST_SKIP() << "runs under shared-package.sh only";
    TempDir work;
    Layout l = LayOut(work);
    ASSERT_FALSE(HasFatalFailure());
    if (step == L"write") {
        ASSERT_TRUE(WriteTree(share, ReadTree(l.package)));
        return;
    }
    ASSERT_EQ(L"install", step);
    // The deltas are encoded anew in each process: the package is the one
    // the first step wrote.
    l.package = share;
    const FileTree package = ReadTree(share);
    ObjectHandle probe(CreateFileW((share + L"\\probe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_FALSE(probe.IsValid()) << "the share is not read-only";
    const std::wstring log = L"\"/LOG=%LOG%\"";
    const Invocation runs[] = {
        {kSetupName, L"/S " + log, {}, 0, kReadyLog + kInstalledLog},
        {kSetupName, L"/S /UNINSTALL " + log, {}, 0, kRemovalReadyLog + kRemovedLog},
        {kSetupName, L"/S " + log, {}, 0, kReadyLog + kInstalledLog},
    };
    for (const Invocation &run : runs) {
        RunShowingNothing(l, run);
        ASSERT_FALSE(HasFatalFailure());
    }
    const FileTree targetNow = ReadTree(l.target), packageNow = ReadTree(share);
    EXPECT_TRUE(InstalledTarget(l.target) == targetNow) << DescribeDifferences(InstalledTarget(l.target), targetNow);
    EXPECT_TRUE(package == packageNow) << DescribeDifferences(package, packageNow);
}
