/*
 * Drives one SetupApp through gtest checks in two steps: the first runs an installation to its
 * closing log text, the second closes that same window.
 */
#include "install_session.h"
#include <gtest/gtest.h>
#include "resource.h"
#include "test_support.h"

void InstallThroughWindow(SetupApp *app, const std::wstring &package)
{
    ASSERT_TRUE(app->Start(PackagePath(kSetupFormat, package), package)) << app->StartFailure();
    ASSERT_EQ(Utf8(kReadyLog), Utf8(app->Text(IDC_LOG)));
    ASSERT_TRUE(app->IsEnabled(IDC_INSTALL));
    ASSERT_EQ(IDC_INSTALL, app->DefaultId());
    ASSERT_EQ(IDC_INSTALL, app->FocusId());
    ASSERT_TRUE(app->PressKey(VK_RETURN));
    // Any of the four endings stops the wait, failures included, so the caller must tell the
    // outcomes apart.
    ASSERT_TRUE(app->WaitForLogEnding({kInstalledEnding, kRolledBack, kNothingChanged, kFailedSummary}))
        << Utf8(app->Text(IDC_LOG));
}

void ExpectInstallOverThenExit(SetupApp *app)
{
    EXPECT_FALSE(app->IsEnabled(IDC_INSTALL));
    EXPECT_TRUE(WaitUntil([&] { return app->FocusId() == IDC_EXIT; })) << "focus on " << app->FocusId();
    ASSERT_TRUE(app->Click(IDC_EXIT));
    // Starts at 1 so that a code left unwritten cannot pass for 0.
    DWORD code = 1;
    ASSERT_TRUE(app->WaitForExit(&code));
    EXPECT_EQ(0u, code);
}
