// The real setup.exe under Wine refusing, at start-up, a package that Install
// could not use, and refusing Install whenever start-up did not pass.
#include <gtest/gtest.h>
#include <functional>
#include "app_driver.h"
#include "file_tree.h"
#include "resource.h"
#include "installations.h"
#include "test_support.h"
#include "transcripts.h"

namespace {

const std::wstring kFilesFailed = kFirstThreeChecks + kFilesCheckFailed;
const std::wstring kLoneLog = NotReadyLog(kFilesFailed + kLonePackage);
const std::wstring kIncompleteLog = NotReadyLog(kFilesFailed + kUnpackWhole);
const std::wstring kUsedLog = NotReadyLog(kFilesFailed + kUsedPackage);
const std::wstring kPackageTooLongLog = NotReadyLog(kFilesFailed + kPackageTooLong);
const std::wstring kTargetTooLongLog = NotReadyLog(kFilesFailed + kTargetTooLong);
const std::wstring kKindClashLog = NotReadyLog(kFilesFailed + KindClash(L"sarilib.DLL"));

// A folder path of exactly `length` characters below `base`.
std::wstring FolderOfLength(const std::wstring &base, size_t length)
{
    std::wstring path = base;
    while (path.size() + 1 + 100 < length)
        path += L"\\" + std::wstring(99, L'd');
    return path + L"\\" + std::wstring(length - path.size() - 1, L'e');
}

// Where a case puts the package and the Sibelius folder, and what it does to
// them after they have been laid out whole.
struct Layout {
    std::wstring package, target;
};

struct Case {
    const char *name;
    std::function<Layout(const std::wstring &work)> place;
    std::function<void(const Layout &)> change;
    std::wstring log;
    bool registered = true;  // the Sibelius folder in the registry
};

Layout Beside(const std::wstring &work)
{
    return {work + L"\\package", work + L"\\Sibelius 6"};
}

void Unchanged(const Layout &) {}

class StartupWindowTest : public ::testing::Test {
protected:
    void TearDown() override { DeleteTargetRegistry(); }

    // Lays out the case, starts setup.exe from its package and checks the
    // whole log and the buttons; then `act` on the window, after which the
    // target and the package must be as they were and Exit must end it.
    void Run(const Case &c, const std::function<void(SetupApp *)> &act)
    {
        SCOPED_TRACE(c.name);
        TempDir work;
        const Layout layout = c.place(work.Path());
        ASSERT_TRUE(MakeTargetFolder(layout.target));
        ASSERT_TRUE(MakePackageFolder(layout.package));
        c.change(layout);
        if (HasFatalFailure())
            return;
        if (c.registered)
            SetTargetRegistry(layout.target);
        const FileTree targetBefore = ReadTree(layout.target), packageBefore = ReadTree(layout.package);

        SetupApp app;
        ASSERT_TRUE(app.Start(PackagePath(kSetupFormat, layout.package), layout.package)) << app.StartFailure();
        EXPECT_EQ(Utf8(c.log), Utf8(app.Text(IDC_LOG)));
        const bool ready = c.log == kReadyLog;
        EXPECT_EQ(ready, app.IsEnabled(IDC_INSTALL));
        EXPECT_EQ(ready ? IDC_INSTALL : IDC_EXIT, app.FocusId());
        act(&app);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(Utf8(c.log), Utf8(app.Text(IDC_LOG)));
        EXPECT_TRUE(targetBefore == ReadTree(layout.target)) << DescribeDifferences(targetBefore, ReadTree(layout.target));
        EXPECT_TRUE(packageBefore == ReadTree(layout.package))
            << DescribeDifferences(packageBefore, ReadTree(layout.package));

        ASSERT_TRUE(app.Click(IDC_EXIT));
        DWORD code = 1;
        ASSERT_TRUE(app.WaitForExit(&code));
        EXPECT_EQ(0u, code);
        DeleteTargetRegistry();
    }
};

} // namespace

// The longest path Install composes in the package is the delta of
// Resources\es.lproj\SARIResources.dll, 52 characters below the package
// folder; in the Sibelius folder, that file itself, 37 characters below it.
// Both must stay under 260.
TEST_F(StartupWindowTest, RefusesAPackageThatInstallCouldNotUse)
{
    const Case cases[] = {
        {"setup.exe alone", Beside,
         [](const Layout &l) {
             RemoveTree(FilesFolder(l.package));
             RemoveTree(PatchesFolder(l.package));
             ASSERT_TRUE(DeleteFileW(PackagePath(kDecoderFormat, l.package).c_str()));
         },
         kLoneLog},
        {"no decoder", Beside,
         [](const Layout &l) { ASSERT_TRUE(DeleteFileW(PackagePath(kDecoderFormat, l.package).c_str())); }, kIncompleteLog},
        {"a package used before", Beside,
         [](const Layout &l) { ASSERT_TRUE(WriteBytes(Join(l.package, Slot(L"SARILib.dll")), "moved there")); },
         kUsedLog},
        {"a folder in files where Sibelius has a file of that name in other case", Beside,
         [](const Layout &l) { ASSERT_TRUE(MakeFolders(Join(l.package, InFiles(L"sarilib.DLL\\Part")))); },
         kKindClashLog},
        {"package folder of 207 characters",
         [](const std::wstring &work) { return Layout{FolderOfLength(work, 207), work + L"\\Sibelius 6"}; },
         Unchanged, kReadyLog},
        {"package folder of 208 characters",
         [](const std::wstring &work) { return Layout{FolderOfLength(work, 208), work + L"\\Sibelius 6"}; },
         Unchanged, kPackageTooLongLog},
        {"Sibelius folder of 222 characters",
         [](const std::wstring &work) { return Layout{work + L"\\package", FolderOfLength(work, 222)}; },
         Unchanged, kReadyLog},
        {"Sibelius folder of 223 characters",
         [](const std::wstring &work) { return Layout{work + L"\\package", FolderOfLength(work, 223)}; },
         Unchanged, kTargetTooLongLog},
    };
    for (const Case &c : cases) {
        Run(c, [](SetupApp *) {});
        if (HasFatalFailure())
            return;
    }
}

// Install, sent as a message by another program, does nothing after a failed
// start-up: the log stays as it is and the target is not touched, although
// Install would change it (it rebuilds the Spanish folder first). The command
// carries another button's handle, which must not be taken for Install's.
TEST_F(StartupWindowTest, InstallSentToAWindowThatIsNotReadyDoesNothing)
{
    const Case cases[] = {
        {"a package used before", Beside,
         [](const Layout &l) { ASSERT_TRUE(WriteBytes(Join(l.package, Slot(L"SARILib.dll")), "moved there")); },
         kUsedLog},
        {"Sibelius not found", Beside, Unchanged, kTargetNotFoundLog, false},
    };
    for (const Case &c : cases) {
        Run(c, [](SetupApp *app) {
            HWND exitButton = app->Control(IDC_EXIT);
            for (LPARAM from : {LPARAM(0), reinterpret_cast<LPARAM>(exitButton)})
                ASSERT_TRUE(PostMessageW(app->Dialog(), WM_COMMAND, MAKEWPARAM(IDC_INSTALL, BN_CLICKED), from));
            // Posted messages are handled in order: once About's box shows,
            // the commands before it have been handled.
            ASSERT_TRUE(app->Click(IDC_ABOUT));
            MessageBoxContent about;
            ASSERT_TRUE(app->WaitForMessageBox(&about));
            ASSERT_TRUE(PostMessageW(about.box, WM_COMMAND, IDOK, 0));
            ASSERT_TRUE(WaitUntil([&] { return app->MessageBoxGone(about.box); }));
            EXPECT_FALSE(app->IsEnabled(IDC_INSTALL));
            EXPECT_TRUE(app->IsEnabled(IDC_EXIT));
            EXPECT_TRUE(app->IsEnabled(IDC_ABOUT));
        });
        if (HasFatalFailure())
            return;
    }
}
