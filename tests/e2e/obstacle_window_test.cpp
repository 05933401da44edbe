// Install through the real window when something would stop it: a file or
// folder held by another program, a read-only file, a volume without room. It
// changes nothing, says why, offers Install again, and installs once the
// cause is gone. Such a session leaves a log longer than its box, which
// shows its end and wraps the lines wider than itself.
#include <gtest/gtest.h>
#include <functional>
#include "checks/package.h"
#include "file_tree.h"
#include "install_session.h"
#include "resource.h"
#include "test_support.h"

namespace {

const std::wstring kSariLib = L"SARILib.dll";
// Spelt out: another file's constants may not be made yet when this one is.
const std::wstring kEsResources = L"Resources\\es.lproj\\Resources.dll";

const FileTree kFiles = {{L"Sibelius.ini", "[Settings]\r\nLanguage=es\r\n"}};

// A package with checksums, a file laid over the target and two deltas, and
// the target it turns `shipped` into, its backup aside.
bool MakePackage(const std::wstring &package, const FileTree &shipped, FileTree *installed)
{
    const FileTree &files = kFiles;
    const FileTree patchTime = AtPatchTime(shipped, files);
    *installed = patchTime;
    FileTree tree = Overlay(InFilesFolder(files), ChecksumFiles(shipped));
    if (!AddPrograms(&tree, BuiltSetupExe(), BuiltDecoderExe()))
        return false;
    for (const std::wstring &name : {kSariLib, kEsResources}) {
        const std::string translated = Translate(patchTime.at(name));
        std::string said;
        if (!AddDelta(&tree, BuiltDecoderExe(), name, patchTime.at(name), translated, &said))
            return false;
        (*installed)[name] = translated;
    }
    (*installed)[kMarkerName] = kMarkerBytes;
    return WriteTree(package, tree);
}

// The installed target `target` with the backup its installation left.
FileTree WithItsBackup(const FileTree &installed, const FileTree &shipped, const std::wstring &target)
{
    return WithBackup(installed, shipped, AtPatchTime(shipped, kFiles), target, ReadBytesOrEmpty(BuiltSetupExe()), "");
}

const std::wstring kStopped = L"Подготавливаю установку русского перевода...  ошибка!\r\n";
const std::wstring kCloseSibelius = L"** Закройте Sibelius 6 и нажмите «Установить» ещё раз.\r\n";
const std::wstring kClearReadOnly =
    L"** Снимите с него атрибут «Только чтение» и повторите попытку.\r\n";

struct Case {
    const char *name;
    // Puts the obstacle in place; returns what removes it.
    std::function<std::function<void()>(const std::wstring &target)> obstruct;
    std::function<std::wstring(const std::wstring &target)> detail;
};

HANDLE HoldWithoutDeleteSharing(const std::wstring &path, DWORD flags = 0)
{
    // Others may read it, as a running program lets them read its files,
    // but neither rename nor delete it.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           flags, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, h) << Utf8(path);
    return h;
}

// The log box as laid out, read through its messages: its rows (a wrapped
// line takes several), the topmost row shown and how many rows its height
// holds.
struct LogRows {
    int count = 0, first = 0, fits = 0;
};

LogRows LogRowsNow(const SetupApp &app)
{
    LogRows rows;
    rows.count = int(app.Send(IDC_LOG, EM_GETLINECOUNT));
    rows.first = int(app.Send(IDC_LOG, EM_GETFIRSTVISIBLELINE));
    // A row's height is the step between the tops of the first two rows;
    // EM_POSFROMCHAR gives rows above the shown ones negative tops.
    auto top = [&](int row) {
        return short(HIWORD(app.Send(IDC_LOG, EM_POSFROMCHAR, app.Send(IDC_LOG, EM_LINEINDEX, row))));
    };
    const int height = top(1) - top(0);
    RECT client = {};
    GetClientRect(app.Control(IDC_LOG), &client);
    rows.fits = height > 0 ? client.bottom / height : 0;
    return rows;
}

// How many rows the log's line that begins with `start` takes.
int RowsOfLine(const SetupApp &app, const std::wstring &start)
{
    const std::wstring log = app.Text(IDC_LOG);
    const size_t begin = log.find(start), end = log.find(L"\r\n", begin);
    if (begin == std::wstring::npos || end == std::wstring::npos)
        return 0;
    return int(app.Send(IDC_LOG, EM_LINEFROMCHAR, end + 2) - app.Send(IDC_LOG, EM_LINEFROMCHAR, begin));
}

// The log's last row is in view, the box scrolled as far down as it goes,
// and it has a vertical scroll bar for the rows above.
void ExpectLastRowShown(const SetupApp &app)
{
    EXPECT_TRUE(GetWindowLongW(app.Control(IDC_LOG), GWL_STYLE) & WS_VSCROLL) << "no vertical scroll bar";
    const LogRows rows = LogRowsNow(app);
    ASSERT_GT(rows.fits, 0);
    EXPECT_LT(rows.count - 1, rows.first + rows.fits)
        << rows.count << " rows, " << rows.fits << " shown from row " << rows.first;
    app.Send(IDC_LOG, EM_LINESCROLL, 0, rows.count);
    EXPECT_EQ(rows.first, app.Send(IDC_LOG, EM_GETFIRSTVISIBLELINE));
}

} // namespace

// A stopped and then finished installation leaves a log longer than its box:
// the box shows its end. The next start says how to remove the translation,
// in a line wider than the box: it wraps instead of running past the edge.
TEST(ObstacleWindowTest, TheLogShowsItsLastLineAndWrapsLongOnes)
{
    const FileTree shipped = SibeliusAsShipped(VersionFixture());
    TempDir work;
    const std::wstring target = work / L"Sibelius 6", package = work / L"package";
    FileTree installed;
    ASSERT_TRUE(WriteTree(target, shipped));
    ASSERT_TRUE(MakePackage(package, shipped, &installed));
    SetTargetRegistry(target);
    DeleteUninstallEntry();
    {
        SCOPED_TRACE("a stopped and then finished installation");
        SetupApp app;
        HANDLE held = HoldWithoutDeleteSharing(target + L"\\" + kSariLib);
        InstallThroughWindow(&app, package);
        CloseHandle(held);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitUntil([&] { return app.IsEnabled(IDC_INSTALL); }));
        ASSERT_TRUE(app.Click(IDC_INSTALL));
        ASSERT_TRUE(app.WaitForLogEnding({kInstalledEnding})) << Utf8(app.Text(IDC_LOG));
        const LogRows rows = LogRowsNow(app);
        ASSERT_GT(rows.count, rows.fits) << "the log fits its box: nothing to scroll";
        ExpectLastRowShown(app);
        ExpectInstallOverThenExit(&app);
    }
    {
        SCOPED_TRACE("the start in the translated Sibelius");
        SetupApp app;
        ASSERT_TRUE(app.Start(PackagePath(kSetupFormat, package), package)) << app.StartFailure();
        ASSERT_EQ(Utf8(kInstalledWithBackupLog), Utf8(app.Text(IDC_LOG)));
        EXPECT_GE(RowsOfLine(app, kHowToRemove), 2);
        ExpectLastRowShown(app);
        ASSERT_TRUE(app.Click(IDC_EXIT));
        DWORD code = 1;
        ASSERT_TRUE(app.WaitForExit(&code));
        EXPECT_EQ(0u, code);
    }
    DeleteTargetRegistry();
    DeleteUninstallEntry();
}

TEST(ObstacleWindowTest, StopsBeforeAnyChangeOffersInstallAgainAndInstallsOnceTheCauseIsGone)
{
    const Case cases[] = {
        {"a rebuilt library held by another program",
         [](const std::wstring &target) {
             HANDLE h = HoldWithoutDeleteSharing(target + L"\\" + kSariLib);
             return std::function<void()>([h] { CloseHandle(h); });
         },
         [](const std::wstring &) {
             return L"** Файл SARILib.dll занят другой программой.\r\n" + kCloseSibelius;
         }},
        {"a Spanish file held by another program",
         [](const std::wstring &target) {
             HANDLE h = HoldWithoutDeleteSharing(target + L"\\" + kSpanish + L"Solo español.txt");
             return std::function<void()>([h] { CloseHandle(h); });
         },
         [](const std::wstring &) {
             return L"** Файл " + kSpanish + L"Solo español.txt занят другой программой.\r\n" + kCloseSibelius;
         }},
        {"the Spanish folder held open",
         [](const std::wstring &target) {
             HANDLE h = HoldWithoutDeleteSharing(target + L"\\" + kSpanish.substr(0, kSpanish.size() - 1),
                                           FILE_FLAG_BACKUP_SEMANTICS);
             return std::function<void()>([h] { CloseHandle(h); });
         },
         [](const std::wstring &) {
             return L"** Папка " + kSpanish.substr(0, kSpanish.size() - 1) + L" занята другой программой.\r\n" +
                    kCloseSibelius;
         }},
        // Wine honours the read-only attribute on deletes, as Windows does;
        // no right is missing, so the file is named, not its folder.
        {"a read-only file in the Spanish folder",
         [](const std::wstring &target) {
             std::wstring file = target + L"\\" + kSpanish + L"Help.txt";
             SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
             return std::function<void()>([file] { SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL); });
         },
         [](const std::wstring &) {
             return L"** Файл " + kSpanish + L"Help.txt только для чтения.\r\n" + kClearReadOnly;
         }},
        {"a read-only file the package replaces",
         [](const std::wstring &target) {
             std::wstring file = target + L"\\Sibelius.ini";
             SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
             return std::function<void()>([file] { SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL); });
         },
         [](const std::wstring &) { return L"** Файл Sibelius.ini только для чтения.\r\n" + kClearReadOnly; }},
        // Replaced, it would be kept in the backup, whose files a removal
        // must be able to delete.
        {"a read-only library with a delta",
         [](const std::wstring &target) {
             std::wstring file = target + L"\\" + kSariLib;
             SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
             return std::function<void()>([file] { SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL); });
         },
         [](const std::wstring &) { return L"** Файл " + kSariLib + L" только для чтения.\r\n" + kClearReadOnly; }},
    };
    const FileTree shipped = SibeliusAsShipped(VersionFixture());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir work;
        const std::wstring target = work / L"Sibelius 6", package = work / L"package";
        FileTree installed;
        ASSERT_TRUE(WriteTree(target, shipped));
        ASSERT_TRUE(MakePackage(package, shipped, &installed));
        const FileTree packageBefore = ReadTree(package);
        SetTargetRegistry(target);
        DeleteUninstallEntry();

        SetupApp app;
        std::function<void()> remove = c.obstruct(target);
        InstallThroughWindow(&app, package);
        if (HasFatalFailure()) {
            remove();
            return;
        }
        const std::wstring stopped = kReadyLog + kStopped + c.detail(target) + kNothingChanged;
        EXPECT_EQ(Utf8(stopped), Utf8(app.Text(IDC_LOG)));
        // Offered again, with the focus on it.
        EXPECT_TRUE(WaitUntil([&] { return app.IsEnabled(IDC_INSTALL); }));
        remove();
        EXPECT_TRUE(shipped == ReadTree(target)) << DescribeDifferences(shipped, ReadTree(target));
        EXPECT_TRUE(packageBefore == ReadTree(package)) << DescribeDifferences(packageBefore, ReadTree(package));

        ASSERT_TRUE(app.Click(IDC_INSTALL));
        // The log still ends as the first attempt left it: only success ends this wait.
        ASSERT_TRUE(app.WaitForLogEnding({kInstalledEnding})) << Utf8(app.Text(IDC_LOG));
        EXPECT_EQ(Utf8(stopped + kInstalledLog), Utf8(app.Text(IDC_LOG)));
        const FileTree expected = WithItsBackup(installed, shipped, target);
        EXPECT_TRUE(expected == ReadTree(target)) << DescribeDifferences(expected, ReadTree(target));
        ExpectInstallOverThenExit(&app);
        DeleteTargetRegistry();
    }
}

// A volume without room for what Install writes: a small file system mounted
// by the test script for this (SIBRU_SMALL_VOLUME names it); skipped where
// mounting is not allowed.
TEST(ObstacleWindowTest, AVolumeWithoutRoomIsNamedWithWhatIsNeeded)
{
    WCHAR small[MAX_PATH];
    DWORD len = GetEnvironmentVariableW(L"SIBRU_SMALL_VOLUME", small, MAX_PATH);
    if (len == 0 || len >= MAX_PATH)
        GTEST_SKIP() << "no small volume mounted (SIBRU_SMALL_VOLUME unset): the disk-full case is not run";
    const FileTree shipped = SibeliusAsShipped(VersionFixture());
    const std::wstring target = std::wstring(small) + L"\\Sibelius 6";
    TempDir work;
    const std::wstring package = work / L"package";
    FileTree installed;
    RemoveTree(target);
    ASSERT_TRUE(WriteTree(target, shipped));
    ASSERT_TRUE(MakePackage(package, shipped, &installed));
    // Fill the volume but for a little.
    ULARGE_INTEGER available;
    ASSERT_TRUE(GetDiskFreeSpaceExW(small, &available, nullptr, nullptr));
    std::wstring filler = std::wstring(small) + L"\\filler";
    ASSERT_GT(available.QuadPart, 64u * 1024);
    ASSERT_TRUE(WriteBytes(filler, std::string(size_t(available.QuadPart - 16 * 1024), 'x')));
    ASSERT_TRUE(GetDiskFreeSpaceExW(small, &available, nullptr, nullptr));
    SetTargetRegistry(target);
    DeleteUninstallEntry();

    SetupApp app;
    InstallThroughWindow(&app, package);
    ASSERT_FALSE(HasFatalFailure());
    std::wstring log = app.Text(IDC_LOG);
    const std::wstring head = kReadyLog + kStopped + L"** Недостаточно места на диске ";
    EXPECT_EQ(Utf8(head), Utf8(log.substr(0, head.size())));
    EXPECT_NE(std::wstring::npos, log.find(L"свободно " + std::to_wstring(available.QuadPart >> 20) + L" МБ).\r\n"))
        << Utf8(log);
    EXPECT_TRUE(shipped == ReadTree(target)) << DescribeDifferences(shipped, ReadTree(target));
    EXPECT_TRUE(WaitUntil([&] { return app.IsEnabled(IDC_INSTALL); }));

    // With room again, the same window installs.
    ASSERT_TRUE(DeleteFileW(filler.c_str()));
    ASSERT_TRUE(app.Click(IDC_INSTALL));
    // The log still ends as the first attempt left it: only success ends this wait.
    ASSERT_TRUE(app.WaitForLogEnding({kInstalledEnding})) << Utf8(app.Text(IDC_LOG));
    EXPECT_EQ(Utf8(log + kInstalledLog), Utf8(app.Text(IDC_LOG)));
    const FileTree expected = WithItsBackup(installed, shipped, target);
    EXPECT_TRUE(expected == ReadTree(target)) << DescribeDifferences(expected, ReadTree(target));
    ExpectInstallOverThenExit(&app);
    DeleteTargetRegistry();
    RemoveTree(target);
}
