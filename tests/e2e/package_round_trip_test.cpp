// The package builder and the installer together, as a translator and a user
// meet: mkpackage builds a package from an installation as shipped and its
// translated form, and the real setup.exe from that package, driven through
// its window, turns a fresh copy of the original into the translation.
#include <gtest/gtest.h>
#include "checks/package.h"
#include "file_tree.h"
#include "install_session.h"
#include "resource.h"
#include "test_support.h"

namespace {

class PackageRoundTripTest : public ::testing::Test {
protected:
    void TearDown() override { DeleteTargetRegistry(); }
};

} // namespace

TEST_F(PackageRoundTripTest, ThePackageBuiltFromAPairInstallsTheTranslation)
{
    TempDir work;
    const std::wstring original = work / L"original", translated = work / L"translated",
                       package = work / L"package", target = work / L"Sibelius 6";
    const FileTree shipped = SibeliusAsShipped(VersionFixture());
    ASSERT_TRUE(WriteTree(original, shipped));
    ASSERT_TRUE(WriteTree(translated, TranslationOf(shipped)));

    std::string output;
    DWORD code = 1;
    ASSERT_TRUE(RunProgram(BuiltMkpackageExe(),
                           L"--original \"" + original + L"\" --translated \"" + translated + L"\" --out \"" +
                               package + L"\" --setup \"" + BuiltSetupExe() + L"\" --decoder \"" +
                               BuiltDecoderExe() + L"\"",
                           &code, &output, kProgramTimeoutMs));
    ASSERT_EQ(0u, code) << output;

    ASSERT_TRUE(WriteTree(target, shipped));
    SetTargetRegistry(target);
    const FileTree packageBefore = ReadTree(package);
    SetupApp app;
    InstallThroughWindow(&app, package);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Utf8(kReadyLog + kInstalledLog), Utf8(app.Text(IDC_LOG)));

    // The marker and the backup are the installer's own (the other tests
    // compare the backup whole); the rest is the translation.
    FileTree installed = Without(ReadTree(target), BackupFolder(L"") + L"\\");
    EXPECT_EQ(kMarkerBytes, installed[kMarkerName]);
    installed.erase(kMarkerName);
    const FileTree expected = ReadTree(translated);
    EXPECT_TRUE(expected == installed) << DescribeDifferences(expected, installed);
    // The package's version, mkpackage's default, is the installation's: in
    // its backup and in its entry in "Programs and Features".
    EXPECT_EQ(VersionRecordText("1.0.0"), ReadBytesOrEmpty(BackupFolder(target) + L"\\" + kInstalledVersionName));
    EXPECT_NE(std::wstring::npos, UninstallEntryText().find(L"\nDisplayVersion = 1.0.0\n")) << Utf8(UninstallEntryText());

    // The package is only read.
    const FileTree packageAfter = ReadTree(package);
    EXPECT_TRUE(packageBefore == packageAfter) << DescribeDifferences(packageBefore, packageAfter);
    // The Spanish file that already matched at patch time got no delta: it
    // is the English copy the installation made.
    const std::wstring spanishSari = kSpanish + L"SARIResources.dll";
    EXPECT_FALSE(PathPresent(PackagePath(kDeltaFormat, package, spanishSari)));
    EXPECT_TRUE(shipped.at(kEnglish + L"SARIResources.dll") == installed[spanishSari]);

    ExpectInstallOverThenExit(&app);
}
