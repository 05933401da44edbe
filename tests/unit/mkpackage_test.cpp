#include <gtest/gtest.h>
#include "file_tree.h"
#include "installations.h"
#include "programs.h"
#include "test_support.h"

namespace {

// Where the build puts mkpackage.exe, and setup.exe and xdelta3.exe beside it.
std::wstring BuildDir()
{
    return TestBinDir() + L"\\..\\..";
}

std::wstring MkpackageExe()
{
    return BuildDir() + L"\\mkpackage.exe";
}

// Runs mkpackage with `args`; its standard output and error land in `output`.
DWORD RunMkpackage(const std::wstring &args, std::string *output)
{
    DWORD code = 0xFFFFFFFF;
    std::string raw;
    RunProgram(MkpackageExe(), args, &code, &raw);
    // Line ends as the console would show them, CR LF, compared as LF.
    output->clear();
    for (char c : raw)
        if (c != '\r')
            output->push_back(c);
    return code;
}

std::wstring Args(const std::wstring &original, const std::wstring &translated, const std::wstring &out)
{
    return L"--original \"" + original + L"\" --translated \"" + translated + L"\" --out \"" + out + L"\"";
}

const std::wstring &kEn = kEnglish, &kEs = kSpanish;

// An installation as shipped: the managed files, a few others at several
// depths, plug-ins in the English folder and Spanish-only files.
FileTree Original()
{
    return SibeliusAsShipped(VersionFixture());
}

// What the installation must leave: the Spanish folder is the English one
// with empty plug-ins, translated; binaries in every language folder changed.
// Exactly four other files differ from what the preparation leaves.
FileTree Translated()
{
    FileTree t = Prepared(Original());
    t[L"Sibelius.exe"] += "translated";
    t[L"SARILib.dll"] = "translated library " + std::string(2000, 'x');
    t[kEs + L"Resources.dll"] = t[kEn + L"Resources.dll"] + "перевод";
    t[kEn + L"Resources.dll"] = "english, improved";
    t[L"Resources\\fr.lproj\\SARIResources.dll"] += "!";
    t[L"Resources\\it.lproj\\Resources.dll"] += "!";
    t[L"Resources\\de.lproj\\SARIResources.dll"] += "!";
    t[kEs + L"Strings\\Menus.txt"] = "Файл Правка Вид";
    t[kEs + L"New\\Deep\\Notes.txt"] = "новое";
    t[L"Help\\Перевод.txt"] = "о переводе";
    t[L"Sibelius.ini"] = "[Settings]\r\nLanguage=es\r\n";
    return WithFolders(t);
}

class MkpackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteTree(original_ = work_ / L"original", Original()));
        ASSERT_TRUE(WriteTree(translated_ = work_ / L"translated", Translated()));
        out_ = work_ / L"package";
    }

    // Runs a case that must fail: a non-zero exit with `message` on the
    // output, both inputs untouched and nothing at the output.
    void ExpectFailure(const std::wstring &args, const std::string &message)
    {
        FileTree original = ReadTree(original_), translated = ReadTree(translated_);
        FileTree outBefore = ReadTree(out_);
        bool outExisted = PathPresent(out_);
        std::string output;
        EXPECT_EQ(1u, RunMkpackage(args, &output)) << output;
        EXPECT_NE(std::string::npos, output.find(message)) << output;
        EXPECT_EQ(original, ReadTree(original_));
        EXPECT_EQ(translated, ReadTree(translated_));
        EXPECT_EQ(outExisted, PathPresent(out_));
        EXPECT_EQ(outBefore, ReadTree(out_));
        for (const std::wstring &name : TreeNames(work_.Path()))
            EXPECT_EQ(std::wstring::npos, name.find(L".partial")) << "left behind: " << Utf8(name);
    }

    TempDir work_;
    std::wstring original_, translated_, out_;
};

} // namespace

TEST_F(MkpackageTest, BuildsAPackageThatTurnsTheOriginalIntoTheTranslation)
{
    std::string output;
    ASSERT_EQ(0u, RunMkpackage(Args(original_, translated_, out_), &output)) << output;
    FileTree package = ReadTree(out_);

    // files: only what differs from what the preparation leaves, managed files excluded.
    FileTree expectedFiles = WithFolders({
        {L"Sibelius.ini", "[Settings]\r\nLanguage=es\r\n"},
        {L"Help\\Перевод.txt", "о переводе"},
        {kEs + L"Strings\\Menus.txt", "Файл Правка Вид"},
        {kEs + L"New\\Deep\\Notes.txt", "новое"},
    });
    const std::wstring filesFolder = PackagePath(kFilesFolderFormat, L"") + L"\\";
    FileTree files;
    for (const auto &e : package)
        if (e.first.compare(0, filesFolder.size(), filesFolder) == 0 && e.first.size() > filesFolder.size())
            files[e.first.substr(filesFolder.size())] = e.second;
    EXPECT_EQ(expectedFiles, files) << Describe(files);

    // A checksum of every managed file as shipped; a delta where the
    // translation differs from the file present when patching begins.
    const FileTree original = Original(), translated = Translated();
    for (size_t i = 0; ManagedFiles[i]; i++) {
        std::wstring name = ManagedFiles[i];
        EXPECT_EQ(Le32(ReferenceCrc32(original.at(name))), package[Checksum(name)]) << Utf8(name);
        bool changed = name.compare(0, kEs.size(), kEs) == 0
                           ? translated.at(name) != original.at(kEn + name.substr(kEs.size()))
                           : translated.at(name) != original.at(name);
        EXPECT_EQ(changed, package.count(Delta(name)) == 1) << Utf8(name);
        // The folder the installation moves the file into exists.
        std::wstring folder = Slot(name).substr(0, Slot(name).find_last_of(L'\\') + 1);
        EXPECT_EQ(1u, package.count(folder)) << Utf8(folder);
    }
    EXPECT_EQ(0u, package.count(Delta(kEs + L"SARIResources.dll")));  // equal to the English one
    EXPECT_EQ(ReadBytesOrEmpty(PackagePath(kSetupFormat, BuildDir())), package[PackagePath(kSetupFormat, L"")]);
    EXPECT_EQ(ReadBytesOrEmpty(PackagePath(kDecoderFormat, BuildDir())), package[PackagePath(kDecoderFormat, L"")]);

    EXPECT_NE(std::string::npos, output.find("files:   4 files, ")) << output;
    EXPECT_NE(std::string::npos, output.find("Resources\\es.lproj\\SARIResources.dll")) << output;
    EXPECT_NE(std::string::npos, output.find("unchanged")) << output;
    EXPECT_NE(std::string::npos, output.find("verification: passed")) << output;
    EXPECT_EQ(Original(), ReadTree(original_));
    EXPECT_EQ(Translated(), ReadTree(translated_));
}

TEST_F(MkpackageTest, RefusesBadInputsAndLeavesEverythingAsItWas)
{
    ExpectFailure(Args(work_ / L"nowhere", translated_, out_), "original folder not found");
    ExpectFailure(Args(original_, work_ / L"nowhere", out_), "translated folder not found");

    ASSERT_TRUE(CopyWithFolders(TestBinDir() + L"\\version_6_2_0_87.exe", original_ + L"\\Sibelius.exe"));
    ExpectFailure(Args(original_, translated_, out_), "version 6.2.0.87, not 6.2.0.88");
    ASSERT_TRUE(WriteTree(original_, Original()));

    ASSERT_TRUE(DeleteFileW((translated_ + L"\\Resources\\fr.lproj\\SARIResources.dll").c_str()));
    ASSERT_TRUE(DeleteFileW((original_ + L"\\SARILib.dll").c_str()));
    ExpectFailure(Args(original_, translated_, out_),
                  "managed files are missing:\n  original:   SARILib.dll\n  translated: Resources\\fr.lproj\\SARIResources.dll");
    ASSERT_TRUE(WriteTree(original_, Original()));
    ASSERT_TRUE(WriteTree(translated_, Translated()));

    // The installation never deletes: files it would leave must be in the translation.
    ASSERT_TRUE(DeleteFileW((translated_ + L"\\Help\\Readme.txt").c_str()));
    ASSERT_TRUE(DeleteFileW((translated_ + L"\\" + kEs + L"Strings\\Menus.txt").c_str()));
    ExpectFailure(Args(original_, translated_, out_),
                  "would leave in place:\n  Help\\Readme.txt\n  Resources\\es.lproj\\Strings\\Menus.txt\n");
    ASSERT_TRUE(WriteTree(translated_, Translated()));

    ASSERT_TRUE(WriteWithFolders(out_ + L"\\old.txt", "from before"));
    ExpectFailure(Args(original_, translated_, out_), "exists and is not empty");
    RemoveTree(out_);

    ExpectFailure(Args(original_, translated_, original_ + L"\\package"), "must lie outside the input folders");
}

TEST_F(MkpackageTest, AnEmptyOutputFolderIsFilled)
{
    ASSERT_TRUE(MakeFolders(out_));
    std::string output;
    ASSERT_EQ(0u, RunMkpackage(Args(original_, translated_, out_), &output)) << output;
    EXPECT_TRUE(PathPresent(PackagePath(kSetupFormat, out_)));
}

TEST_F(MkpackageTest, ExplainsItsUsage)
{
    std::string output;
    EXPECT_EQ(2u, RunMkpackage(L"--original only", &output));
    EXPECT_NE(std::string::npos, output.find("usage: mkpackage --original DIR --translated DIR --out DIR")) << output;
}

TEST_F(MkpackageTest, VerificationCatchesAPackageThatDoesNotInstallTheTranslation)
{
    // A "decoder" that exits 0 and writes nothing: encoding seems to work, but
    // the package holds no deltas, so the installation changes no binary.
    ExpectFailure(Args(original_, translated_, out_) + L" --decoder \"" + TestBinDir() + L"\\version_none.exe\"",
                  "verification failed: the installed copy differs from the translation:\n"
                  "  differs: Resources\\de.lproj\\SARIResources.dll\n");
}
