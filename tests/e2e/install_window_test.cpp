// The whole installation through the real window under Wine: setup.exe
// started from a package with real deltas, Install pressed with Enter, the
// log, the target folder and the package compared whole afterwards.
#include <gtest/gtest.h>
#include <map>
#include <vector>
#include "file_tree.h"
#include "install_session.h"
#include "resource.h"
#include "test_support.h"

namespace {

// The package's `files` folder, relative to the target it is laid over: new
// files and files that replace the target's, at several depths, some of them
// in the rebuilt Spanish folder and its emptied plug-ins.
FileTree PackageFiles()
{
    return WithFolders({
        {L"ReadMe-ru.txt", "о переводе"},
        {L"Sibelius.ini", "[Settings]\r\nLanguage=es\r\n"},
        {L"Help\\Перевод.txt", "перевод"},
        {L"Scores\\Examples\\Orchestral\\Symphony.sib", "партитура"},
        {kSpanish + L"Help.txt", "справка"},
        {kSpanish + L"Strings\\Menus.txt", "Файл Правка Вид"},
        {kSpanish + L"Plugins\\Русские\\Транслит.plg", "модуль"},
    });
}

const std::wstring kFailing = L"Resources\\de.lproj\\Resources.dll";

// A target as shipped and a package for it with checksums of all managed
// files, a `files` folder and deltas for several managed files.
class InstallWindowTest : public ::testing::Test {
protected:
    InstallWindowTest()
        : shipped_(SibeliusAsShipped(VersionFixture())),
          patchTime_(AtPatchTime(shipped_, PackageFiles())),
          // In list order. The last one is the one that fails when its delta
          // was made for another file: then the outcome does not depend on
          // how many decoders run at a time.
          patched_{L"Sibelius.exe", L"SARILib.dll", kSpanish + L"Resources.dll", kSpanish + L"SARIResources.dll",
                   L"Resources\\fr.lproj\\SARIResources.dll", kFailing}
    {
        for (const std::wstring &name : patched_)
            translated_[name] = Translate(patchTime_.at(name));
    }
    void TearDown() override { DeleteTargetRegistry(); }

    // Lays out the target and the package in a fresh folder, the package in a
    // folder named `packageName`, installs through the window and checks the
    // log, the target and the package whole, then the window and its exit.
    void InstallAndCheck(const std::wstring &packageName, bool misdirectedDelta, const std::wstring &installLog)
    {
        TempDir work;
        const std::wstring target = work / L"Sibelius 6", package = work / packageName;
        ASSERT_TRUE(WriteTree(target, shipped_));
        FileTree packageTree =
            Overlay(Overlay(InFilesFolder(PackageFiles()), ChecksumFiles(shipped_)), VersionFileOf(kPackageVersion));
        ASSERT_TRUE(AddPrograms(&packageTree, BuiltSetupExe(), BuiltDecoderExe()));
        for (const std::wstring &name : patched_) {
            const std::string &from = misdirectedDelta && name == kFailing ? shipped_.at(L"SARILib.dll")
                                                                           : patchTime_.at(name);
            std::string output;
            ASSERT_TRUE(AddDelta(&packageTree, BuiltDecoderExe(), name, from, translated_.at(name), &output)) << output;
        }
        ASSERT_TRUE(WriteTree(package, packageTree));
        const FileTree packageBefore = ReadTree(package);
        SetTargetRegistry(target);
        DeleteUninstallEntry();

        SetupApp app;
        InstallThroughWindow(&app, package);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(Utf8(kReadyLog + installLog), Utf8(app.Text(IDC_LOG)));

        // Each patched file is translated, and the package is as it was.
        // After a failure, the target is as it was too.
        FileTree targetAfter = misdirectedDelta ? shipped_ : patchTime_, packageAfter = packageBefore;
        for (const std::wstring &name : patched_) {
            if (misdirectedDelta)
                break;
            targetAfter[name] = translated_.at(name);
        }
        if (!misdirectedDelta) {
            targetAfter[kMarkerName] = kMarkerBytes;
            targetAfter =
                WithBackup(targetAfter, shipped_, patchTime_, target, ReadBytesOrEmpty(BuiltSetupExe()), kPackageVersion);
        }
        const FileTree targetNow = ReadTree(target), packageNow = ReadTree(package);
        EXPECT_TRUE(targetAfter == targetNow) << DescribeDifferences(targetAfter, targetNow);
        // Registered in "Programs and Features" only when installed.
        const std::wstring entry = UninstallEntryText();
        EXPECT_EQ(Utf8(misdirectedDelta ? L"absent" : UninstallEntryFor(target, EstimatedKbIn(entry), kPackageVersion)), Utf8(entry));
        EXPECT_TRUE(packageAfter == packageNow) << DescribeDifferences(packageAfter, packageNow);

        ExpectInstallOverThenExit(&app);
        DeleteTargetRegistry();
        DeleteUninstallEntry();
    }

    const FileTree shipped_, patchTime_;
    const std::vector<std::wstring> patched_;
    std::map<std::wstring, std::string> translated_;
};

} // namespace

TEST_F(InstallWindowTest, InstallsOrReportsTheFailedFile)
{
    struct Case {
        const char *name;
        bool misdirectedDelta;
        std::wstring installLog;
    } cases[] = {
        {"success", false, kInstalledLog},
        {"a delta made for another file", true,
         PatchingFailedSteps(L"Resources\\de.lproj\\Resources.dll") + kDeltaRefusedCause + kRolledBack},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InstallAndCheck(L"Russian translation", c.misdirectedDelta, c.installLog);
    }
}

// Users keep downloads in folders named in their language, whatever the
// system's ANSI code page (the test prefix's is 1252, without Cyrillic): the
// decoder must open files in such a folder.
TEST_F(InstallWindowTest, InstallsFromAFolderNamedInCyrillic)
{
    InstallAndCheck(L"Русский перевод", false, kInstalledLog);
}
