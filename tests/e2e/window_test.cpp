// The real setup.exe under Wine: its window after start-up, the keyboard,
// the About box and the ways to close it.
#include <gtest/gtest.h>
#include "app/startup.h"
#include "app_driver.h"
#include "package_paths.h"
#include "transcripts.h"
#include "common/state.h"
#include "resource.h"
#include "test_support.h"

namespace {

// A target that passes every start-up check and a package beside it; setup.exe
// is started from the package folder, by its full path, as a user starts it.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakeTargetFolder(target_.Path()));
        ASSERT_TRUE(MakePackageFolder(package_.Path()));
        SetTargetRegistry(target_.Path());
    }
    void TearDown() override { DeleteTargetRegistry(); }

    bool Start(SetupApp *app) { return app->Start(PackagePath(kSetupFormat, package_.Path()), package_.Path()); }

    // Exit ends the program with exit code 0.
    void ExpectExitEndsIt(SetupApp *app)
    {
        ASSERT_TRUE(app->Click(IDC_EXIT));
        DWORD code = 1;
        ASSERT_TRUE(app->WaitForExit(&code));
        EXPECT_EQ(0u, code);
    }

    TempDir target_, package_;
};

} // namespace

TEST_F(WindowTest, ReadyStartUpOffersInstall)
{
    SetupApp app;
    ASSERT_TRUE(Start(&app));
    EXPECT_EQ(Utf8(kReadyLog), Utf8(app.Text(IDC_LOG)));
    EXPECT_EQ(Utf8(L"Русский перевод для Sibelius 6.2"), Utf8(app.Caption()));
    EXPECT_TRUE(app.IsEnabled(IDC_INSTALL));
    EXPECT_EQ(IDC_INSTALL, app.DefaultId());
    EXPECT_EQ(IDC_INSTALL, app.FocusId());
    // The banner, the dialog's one static control, found its bitmap by number.
    HWND banner = FindWindowExW(app.Dialog(), nullptr, L"Static", nullptr);
    ASSERT_NE(nullptr, banner);
    EXPECT_NE(0, SendMessageW(banner, STM_GETIMAGE, IMAGE_BITMAP, 0));
    ExpectExitEndsIt(&app);
}

TEST_F(WindowTest, FailedStartUpLeavesOnlyAboutAndExit)
{
    DeleteTargetRegistry();
    SetupApp app;
    ASSERT_TRUE(Start(&app));
    EXPECT_EQ(Utf8(kTargetNotFoundLog), Utf8(app.Text(IDC_LOG)));
    EXPECT_FALSE(app.IsEnabled(IDC_INSTALL));
    EXPECT_TRUE(app.IsEnabled(IDC_EXIT));
    EXPECT_TRUE(app.IsEnabled(IDC_ABOUT));
    EXPECT_EQ(IDC_EXIT, app.FocusId());

    // The About text is formatted even though the first check failed.
    ASSERT_TRUE(app.Click(IDC_ABOUT));
    MessageBoxContent about;
    ASSERT_TRUE(app.WaitForMessageBox(&about));
    EXPECT_EQ(Utf8(L"О программе"), Utf8(about.caption));
    FormatAboutText();
    EXPECT_EQ(Utf8(AboutText), Utf8(about.text));
    EXPECT_EQ(0u, about.text.find(L"Русский перевод для Sibelius 6.2.0.88\nВерсия 2.0.4\n"));

    ASSERT_TRUE(PostMessageW(about.box, WM_COMMAND, IDOK, 0));
    ASSERT_TRUE(WaitUntil([&] { return app.MessageBoxGone(about.box); }));
    ExpectExitEndsIt(&app);
}

TEST_F(WindowTest, ExitEscAndTheCloseButtonEndWithExitCodeZero)
{
    struct Way {
        const char *name;
        bool (*close)(const SetupApp &);
    } ways[] = {
        {"Exit button", [](const SetupApp &app) { return app.Click(IDC_EXIT); }},
        {"Esc", [](const SetupApp &app) { return app.PressKey(VK_ESCAPE); }},
        {"caption close button", [](const SetupApp &app) { return app.CloseFromCaption(); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        SetupApp app;
        ASSERT_TRUE(Start(&app));
        ASSERT_TRUE(way.close(app));
        DWORD code = 1;
        ASSERT_TRUE(app.WaitForExit(&code));
        EXPECT_EQ(0u, code);
    }
}

TEST_F(WindowTest, TabGoesInstallExitAbout)
{
    SetupApp app;
    ASSERT_TRUE(Start(&app));
    ASSERT_EQ(IDC_INSTALL, app.FocusId());
    for (int next : {IDC_EXIT, IDC_ABOUT, IDC_INSTALL}) {
        int before = app.FocusId();
        ASSERT_TRUE(app.PressKey(VK_TAB));
        WaitUntil([&] { return app.FocusId() != before; });
        EXPECT_EQ(next, app.FocusId());
    }
    ExpectExitEndsIt(&app);
}

TEST_F(WindowTest, EnterAfterReadyStartUpPressesInstall)
{
    SetupApp app;
    ASSERT_TRUE(Start(&app));
    ASSERT_TRUE(app.PressKey(VK_RETURN));
    // Install is pressed. This target has no language folders: the
    // installation stops before its first change, and Install is offered
    // again.
    ASSERT_TRUE(app.WaitForLogEnding({kNothingChanged})) << Utf8(app.Text(IDC_LOG));
    EXPECT_EQ(Utf8(kReadyLog + L"Подготавливаю установку русского перевода...  ошибка!\r\n" + kNothingChanged),
              Utf8(app.Text(IDC_LOG)));
    EXPECT_TRUE(WaitUntil([&] { return app.IsEnabled(IDC_INSTALL); }));
    ExpectExitEndsIt(&app);
}
