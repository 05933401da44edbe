// The real setup.exe under Wine while something else is going on: a second
// copy started beside it, and a decoder that takes its time while the window
// must keep answering and take no commands.
#include <gtest/gtest.h>
#include <algorithm>
#include <iostream>
#include "app_driver.h"
#include "checks/package.h"
#include "file_tree.h"
#include "install_session.h"
#include "resource.h"
#include "test_support.h"
#include "transcripts.h"

namespace {

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakeTargetFolder(target_.Path()));
        ASSERT_TRUE(MakePackageFolder(first_.Path()));
        ASSERT_TRUE(MakePackageFolder(second_.Path()));
        SetTargetRegistry(target_.Path());
        DeleteUninstallEntry();
        for (const TempDir *dir : {&target_, &first_, &second_})
            before_.push_back(ReadTree(dir->Path()));
    }
    void TearDown() override { DeleteTargetRegistry(); }

    // Neither copy changed the target or either package.
    void ExpectNothingChanged()
    {
        size_t i = 0;
        for (const TempDir *dir : {&target_, &first_, &second_}) {
            const FileTree now = ReadTree(dir->Path());
            EXPECT_TRUE(before_[i] == now) << Utf8(dir->Path()) << "\n" << DescribeDifferences(before_[i], now);
            i++;
        }
    }

    static bool Launch(SetupApp *app, const TempDir &package)
    {
        return app->Launch(package / kSetupName, package.Path());
    }

    // Waits until `app` ends, noting whether it showed a window meanwhile.
    static void ExpectEndsShowingNothing(SetupApp *app)
    {
        bool shown = false;
        DWORD code = 1;
        ASSERT_TRUE(app->WaitForExitWatchingWindows(&code, &shown));
        EXPECT_FALSE(shown);
        EXPECT_EQ(0u, code);
    }

    static void ExpectExitEndsIt(SetupApp *app)
    {
        ASSERT_TRUE(app->Click(IDC_EXIT));
        DWORD code = 1;
        ASSERT_TRUE(app->WaitForExit(&code));
        EXPECT_EQ(0u, code);
    }

    TempDir target_, first_, second_;
    std::vector<FileTree> before_;
};

} // namespace

// Two copies from two packages, started at once: whichever comes second ends
// with exit code 0 without ever showing a window, the other starts up.
TEST_F(InstanceTest, TwoStartedTogetherShowOneWindow)
{
    SetupApp a, b;
    ASSERT_TRUE(Launch(&a, first_)) << a.StartFailure();
    ASSERT_TRUE(Launch(&b, second_)) << b.StartFailure();
    bool aShown = false, bShown = false;
    ASSERT_TRUE(WaitUntil([&] {
        aShown = aShown || a.ShowsAnyWindow();
        bShown = bShown || b.ShowsAnyWindow();
        return a.HasEnded() || b.HasEnded();
    }));
    SetupApp &ended = a.HasEnded() ? a : b, &running = a.HasEnded() ? b : a;
    EXPECT_FALSE(&ended == &a ? aShown : bShown);
    DWORD code = 1;
    ASSERT_TRUE(ended.WaitForExit(&code));
    EXPECT_EQ(0u, code);

    ASSERT_TRUE(running.WaitForStartUp());
    EXPECT_EQ(Utf8(kReadyLog), Utf8(running.Text(IDC_LOG)));
    EXPECT_TRUE(running.IsEnabled(IDC_INSTALL));
    ExpectExitEndsIt(&running);
    ExpectNothingChanged();
}

// A second copy started while the first one waits brings the first one's
// window back from the taskbar and to the front, and ends; the first goes on
// as it was. Once the first has ended, a copy starts as usual.
TEST_F(InstanceTest, ASecondCopyBringsTheFirstToTheFront)
{
    SetupApp first;
    ASSERT_TRUE(first.Start(first_ / kSetupName, first_.Path()));
    ShowWindow(first.Dialog(), SW_MINIMIZE);
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(first.Dialog()) != 0; }));

    SetupApp second;
    ASSERT_TRUE(Launch(&second, second_)) << second.StartFailure();
    ExpectEndsShowingNothing(&second);
    EXPECT_TRUE(WaitUntil([&] { return !IsIconic(first.Dialog()) && GetForegroundWindow() == first.Dialog(); }));
    EXPECT_EQ(Utf8(kReadyLog), Utf8(first.Text(IDC_LOG)));
    EXPECT_TRUE(first.IsEnabled(IDC_INSTALL));
    ExpectExitEndsIt(&first);

    SetupApp third;
    ASSERT_TRUE(third.Start(second_ / kSetupName, second_.Path()));
    EXPECT_EQ(Utf8(kReadyLog), Utf8(third.Text(IDC_LOG)));
    ExpectExitEndsIt(&third);
    ExpectNothingChanged();
}

namespace {

const std::wstring kSariLib = L"SARILib.dll";
const std::string kTranslated = "translated SARILib";

// The managed files as shipped, and an English folder with the Plugins folder
// that Install's first step needs.
FileTree Shipped()
{
    return Overlay(ManagedFilesAsShipped(VersionFixture()), {{kEnglish + kPluginsFolder + L"\\", ""}});
}

class SlowDecoderTest : public ::testing::Test {
protected:
    void TearDown() override { DeleteTargetRegistry(); }
};

// True when the window answers a message sent from here within a second.
bool AnswersWithinASecond(HWND window, DWORD *tookMs)
{
    DWORD start = GetTickCount();
    DWORD_PTR result = 0;
    bool answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result) != 0;
    *tookMs = GetTickCount() - start;
    return answered;
}

// True when the window repaints what was invalidated from here.
bool Repaints(HWND window)
{
    InvalidateRect(window, nullptr, TRUE);
    return WaitUntil([&] { return !GetUpdateRect(window, nullptr, FALSE); }, 1000);
}

} // namespace

// The package's decoder is a stand-in that sleeps, then fails or writes the
// translated file. While it sleeps the window paints, answers within a second,
// is never taken for hung, and takes no command: not Install again, not
// Exit, Esc, the close button or About, whether sent as keys, clicks or
// commands. Install is started by a command that carries Exit's handle,
// which must not be taken for Install's button.
TEST_F(SlowDecoderTest, WindowAnswersAndTakesNoCommandsWhileTheDecoderRuns)
{
    struct Case {
        const char *name;
        DWORD sleepMs;
        int exitCode;
        std::wstring installLog;
    } cases[] = {
        // Over five seconds, after which Windows would call a window that did
        // not look at its messages hung.
        {"succeeds after 6 s", 6000, 0, kInstalledLog},
        {"fails after 2 s", 2000, 1,
         PatchingFailedSteps(L"SARILib.dll") + L"** xdelta3.exe завершился с кодом 1.\r\n" + kRolledBack},
    };
    const FileTree shipped = Shipped(), patchTime = AtPatchTime(shipped);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir target, package;
        ASSERT_TRUE(WriteTree(target.Path(), shipped));
        ASSERT_TRUE(MakePackageFolder(package.Path()));
        ASSERT_TRUE(CopyWithFolders(TestBinDir() + L"\\slow_decoder.exe", package / kDecoderName));
        ASSERT_TRUE(WriteBytes(package / Delta(kSariLib),
                               std::to_string(c.sleepMs) + " " + std::to_string(c.exitCode) + "\n" + kTranslated));
        const FileTree packageBefore = ReadTree(package.Path());
        SetTargetRegistry(target.Path());
        DeleteUninstallEntry();

        SetupApp app;
        ASSERT_TRUE(app.Start(package / kSetupName, package.Path()));
        ASSERT_EQ(Utf8(kReadyLog), Utf8(app.Text(IDC_LOG)));
        const LPARAM exitButton = reinterpret_cast<LPARAM>(app.Control(IDC_EXIT));
        for (int i = 0; i < 2; i++)
            ASSERT_TRUE(PostMessageW(app.Dialog(), WM_COMMAND, MAKEWPARAM(IDC_INSTALL, BN_CLICKED), exitButton));
        ASSERT_TRUE(WaitUntil([&] { return app.Text(IDC_LOG).find(L"Изменяю файлы ресурсов...") != std::wstring::npos; }));
        const DWORD decoding = GetTickCount();

        // Every way to give a command, once the decoder runs.
        EXPECT_TRUE(app.PressKey(VK_ESCAPE));
        EXPECT_TRUE(app.PressKey(VK_RETURN));
        EXPECT_TRUE(app.Click(IDC_EXIT));
        EXPECT_TRUE(app.Click(IDC_ABOUT));
        EXPECT_TRUE(app.CloseFromCaption());
        for (WORD id : {WORD(IDCANCEL), WORD(IDC_EXIT), WORD(IDC_INSTALL), WORD(IDC_ABOUT)})
            EXPECT_TRUE(PostMessageW(app.Dialog(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0));

        int checks = 0;
        DWORD slowest = 0;
        bool checkedHung = false;
        while (GetTickCount() - decoding < c.sleepMs - 500) {
            DWORD took = 0;
            EXPECT_TRUE(AnswersWithinASecond(app.Dialog(), &took)) << "after " << GetTickCount() - decoding << " ms";
            slowest = std::max(slowest, took);
            EXPECT_TRUE(Repaints(app.Dialog()));
            EXPECT_FALSE(app.IsEnabled(IDC_INSTALL));
            EXPECT_FALSE(app.IsEnabled(IDC_EXIT));
            EXPECT_FALSE(app.HasEnded());
            EXPECT_EQ(nullptr, app.MessageBoxShown());
            if (GetTickCount() - decoding > 5200 && !checkedHung) {
                EXPECT_FALSE(IsHungAppWindow(app.Dialog()));
                checkedHung = true;
            }
            checks++;
            Sleep(200);
        }
        EXPECT_GE(checks, 3);
        EXPECT_EQ(c.sleepMs > 5200, checkedHung);
        std::cout << c.name << ": " << checks << " checks while decoding, slowest answer " << slowest << " ms\n";

        ASSERT_TRUE(app.WaitForLogEnding({kInstalledEnding, kRolledBack, kNothingChanged, kFailedSummary}))
            << Utf8(app.Text(IDC_LOG));
        // Installed once, whatever was sent meanwhile.
        EXPECT_EQ(Utf8(kReadyLog + c.installLog), Utf8(app.Text(IDC_LOG)));
        // A failure leaves the target as it was.
        FileTree targetAfter = c.exitCode == 0 ? patchTime : shipped, packageAfter = packageBefore;
        if (c.exitCode == 0) {
            targetAfter[kSariLib] = kTranslated;
            targetAfter[kMarkerName] = kMarkerBytes;
            targetAfter =
                WithBackup(targetAfter, shipped, patchTime, target.Path(), ReadBytesOrEmpty(BuiltSetupExe()), "");
        }
        const FileTree targetNow = ReadTree(target.Path()), packageNow = ReadTree(package.Path());
        EXPECT_TRUE(targetAfter == targetNow) << DescribeDifferences(targetAfter, targetNow);
        EXPECT_TRUE(packageAfter == packageNow) << DescribeDifferences(packageAfter, packageNow);

        // Nothing sent during the installation acts after it either.
        ASSERT_TRUE(WaitUntil([&] { return app.IsEnabled(IDC_EXIT); }));
        ASSERT_TRUE(app.Sync());
        Sleep(500);
        EXPECT_FALSE(app.HasEnded());
        EXPECT_EQ(nullptr, app.MessageBoxShown());
        EXPECT_EQ(Utf8(kReadyLog + c.installLog), Utf8(app.Text(IDC_LOG)));
        ExpectInstallOverThenExit(&app);
        DeleteTargetRegistry();
    }
}
