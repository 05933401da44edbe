// What the tests of the installation as one transaction share: a scenario
// of a target, its package and its translated form, built once per test
// program; the journal read as the installer reads it; the fixture that
// lays a fresh target and package and compares them whole afterwards.
#pragma once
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
#include "common/faults.h"
#include "common/handles.h"
#include "common/progress_log.h"
#include "common/state.h"
#include "file_tree.h"
#include "install/install.h"
#include "install_session.h"
#include "resource.h"
#include "test_support.h"
#include "transcripts.h"

inline const std::wstring kFaultsExe = L"setup_faults.exe";

inline bool EndsWith(const std::wstring &text, const std::wstring &ending)
{
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// After a complete installation the marker check stops the start-up, and
// says how to remove the translation; when the installation had been ended
// before its clean-up, the clean-up comes first.
inline std::wstring AlreadyInstalledLog(bool cleanUpLeft)
{
    return cleanUpLeft ? AfterTargetFound(L"Завершаю прерванную установку...  ок!\r\n", kInstalledWithBackupLog)
                       : kInstalledWithBackupLog;
}

// How many of the processes are in a job object.
inline size_t InAJob(const std::vector<DWORD> &ids)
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
    // The same translation in a newer version, which an update puts in the
    // place of the one `package` installed: its package, and the target as
    // its patching step finds it and as the update leaves it, its backup and
    // what it moved aside not included.
    FileTree newerPackage, newerPatchTime, updated;
};

// The newer package's version, and the one text it changes. The managed
// files at patch time are the same in both versions, and so are the deltas.
inline const std::string kNewerVersion = "1.5.0";
inline const std::wstring kChangedText = L"ReadMe-ru.txt";

// Where a removal or an update moves what someone added to the translation's
// folders or edited there, relative to the target.
inline const std::wstring kAddedFolder = PackagePath(kAddedFilesFolderFormat, L"");

inline FileTree PackageFiles()
{
    return WithFolders({
        {L"Sibelius.ini", "[Settings]\r\nLanguage=es\r\n"},
        {L"ReadMe-ru.txt", "о переводе"},
        {kSpanish + L"Help.txt", "справка"},
        {kSpanish + L"Plugins\\Русские\\Транслит.plg", "модуль"},
        {L"Словари\\Музыка\\Термины.txt", "термины"},
    });
}

inline Scenario MakeScenario()
{
    Scenario s;
    s.shipped = Without(Without(Without(SibeliusAsShipped(VersionFixture()), kEnglish + L"Strings\\"), kSpanish + L"Strings\\"),
                        L"Scores\\");
    s.patched = {L"SARILib.dll", kSpanish + L"Resources.dll", L"Resources\\de.lproj\\SARIResources.dll"};
    const FileTree patchTime = s.patchTime = AtPatchTime(s.shipped, PackageFiles());
    s.installed = patchTime;
    s.installed[kMarkerName] = kMarkerBytes;

    s.package = Overlay(Overlay(InFilesFolder(PackageFiles()), ChecksumFiles(s.shipped)), VersionFileOf(kPackageVersion));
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
    const std::string changed = "о переводе, исправленном в версии " + kNewerVersion;
    s.newerPackage = Overlay(Overlay(s.package, VersionFileOf(kNewerVersion)), {{InFiles(kChangedText), changed}});
    s.newerPatchTime = Overlay(s.patchTime, {{kChangedText, changed}});
    s.updated = Overlay(s.installed, {{kChangedText, changed}});
    return s;
}

// Built once per test program: encoding takes a while under Wine.
inline const Scenario &TheScenario()
{
    static const Scenario s = MakeScenario();
    return s;
}

// The package `package` with its record of its version replaced by
// `version`'s, or taken away for an empty one: a package of an earlier
// mkpackage.
inline FileTree WithVersion(FileTree package, const std::string &version)
{
    package.erase(kVersionFileEntry);
    return version.empty() ? package : Overlay(package, VersionFileOf(version));
}

// The changes the journal at `path` lists, as the installer reads them.
inline std::vector<JournalChange> JournalChanges(const std::wstring &path)
{
    return ReadJournalAt(path).changes;
}

// What the log calls a change: the entry in "Programs and Features" as
// regedit shows it, anything else by its argument.
inline std::wstring ChangeName(const JournalChange &change)
{
    return change.kind == JournalKind::EntryCreated ? L"HKLM\\" + std::wstring(kUninstallRegistryKey) : change.arg;
}

// What the log says for the changes not put back, from the change at `first`
// back to the journal's first, at most sixteen of them.
inline std::wstring NotRestoredLines(const std::vector<JournalChange> &changes, size_t first)
{
    std::wstring text;
    for (size_t i = first + 1, named = 0; i-- > 0 && named < 16; named++)
        text += L"** Не удалось вернуть на место " + ChangeName(changes[i]) + L".\r\n";
    return text;
}

// The index of the change replacing `name`, and the number of its original.
inline size_t ReplaceLine(const std::vector<JournalChange> &changes, const std::wstring &name, unsigned *number)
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
inline std::wstring LeftOfRemoval(const std::wstring &journal, std::wstring *inFlight = nullptr)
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
inline DWORD LinkCount(const std::wstring &path)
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
            EXPECT_EQ(Utf8(installed ? UninstallEntryFor(target_, EstimatedKbIn(entry), kPackageVersion) : L"absent"), Utf8(entry));
        }
    }

    // The backup keeps a copy of the installer that installed: setup.exe, or
    // the test build ended after its commit.
    FileTree InstalledWithBackup() const { return WithItsBackup(s_.installed, s_.patchTime, kPackageVersion); }
    // The same for the target `installed` that a package of `version` left,
    // its patching step having found `patchTime`.
    FileTree WithItsBackup(const FileTree &installed, const FileTree &patchTime, const std::string &version) const
    {
        const std::string copy = ReadBytesOrEmpty(BackupFolder(target_) + L"\\" + kSetupCopyName);
        const std::string &setup = copy == s_.package.at(kFaultsExe) ? copy : s_.package.at(kSetupName);
        return WithBackup(installed, s_.shipped, patchTime, target_, setup, version);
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
inline bool Answers(const SetupApp &app, DWORD timeoutMs)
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
