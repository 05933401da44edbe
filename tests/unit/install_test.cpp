#include <gtest/gtest.h>
#include <memory>
#include "common/progress_log.h"
#include "checks/package.h"
#include "common/state.h"
#include "file_tree.h"
#include "install/install.h"
#include "install/patch.h"
#include "installations.h"
#include "test_support.h"
#include "transcripts.h"

namespace {

// Built beside the tests: the decoder, and files patchN.old / patchN.new with
// the deltas between them made by Debian's native xdelta3.
struct Fixtures {
    std::string decoder;
    std::string old1, new1, delta1;
    std::string old2, new2, delta2;
    std::string old3, new3, delta3;
    std::string lzmaDelta1;  // patch1 again, in the encoder's default LZMA form
};

std::string Fixture(const wchar_t *name)
{
    std::string bytes;
    if (!ReadBytes(TestBinDir() + L"\\" + name, &bytes) || bytes.empty())
        ADD_FAILURE() << "fixture missing: " << Utf8(name);
    return bytes;
}

const Fixtures &Loaded()
{
    static const Fixtures f = {
        Fixture(L"xdelta3.exe"),
        Fixture(L"patch1.old"), Fixture(L"patch1.new"), Fixture(L"patch1.xdelta"),
        Fixture(L"patch2.old"), Fixture(L"patch2.new"), Fixture(L"patch2.xdelta"),
        Fixture(L"patch3.old"), Fixture(L"patch3.new"), Fixture(L"patch3.xdelta"),
        Fixture(L"patch1-lzma.xdelta"),
    };
    return f;
}

const std::wstring kExe = L"Sibelius.exe";
const std::wstring kEsResources = L"Resources\\es.lproj\\Resources.dll";
const std::wstring kEsSari = L"Resources\\es.lproj\\SARIResources.dll";
const std::wstring kDeSari = L"Resources\\de.lproj\\SARIResources.dll";

// Every managed file with a content of its own.
FileTree ManagedFilesTree()
{
    return ManagedFilesAsShipped(VersionFixture());
}

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { ResetProgramState(); }

    // Lays out a fresh target and package and points the program at them.
    void Prepare(const FileTree &target, const FileTree &package)
    {
        ResetProgramState();
        targetDir_.reset(new TempDir);
        packageDir_.reset(new TempDir);
        ASSERT_TRUE(WriteTree(targetDir_->Path(), target));
        ASSERT_TRUE(WriteTree(packageDir_->Path(), package));
        ASSERT_TRUE(SetTargetDir(targetDir_->Path().c_str()));
        ASSERT_TRUE(SetSetupDir(packageDir_->Path().c_str()));
    }
    const TempDir &Target() const { return *targetDir_; }
    const TempDir &Package() const { return *packageDir_; }

private:
    std::unique_ptr<TempDir> targetDir_, packageDir_;
};

} // namespace

TEST_F(InstallTest, PatchResourcesTranscriptsAndFiles)
{
    const Fixtures &f = Loaded();
    // Three managed files hold what their deltas were made from.
    const FileTree target = Overlay(ManagedFilesTree(), {{kExe, f.old1}, {kEsResources, f.old2}, {kDeSari, f.old3}});
    const FileTree threeDeltas = {
        {L"xdelta3.exe", f.decoder},
        {Delta(kExe), f.delta1},
        {Delta(kEsResources), f.delta2},
        {Delta(kDeSari), f.delta3},
    };
    const std::wstring ok = L"Изменяю файлы ресурсов...  ок!\r\n";
    auto failed = [](const std::wstring &name) {
        return L"Изменяю файлы ресурсов...  ошибка!\r\n** Не удалось изменить файл " + name + L".\r\n";
    };
    struct Case {
        const char *name;
        FileTree package;
        std::wstring heldOpen;  // a target file another program holds without sharing
        bool result;
        std::wstring log;
        FileTree targetChanges;   // what differs from the target afterwards
        FileTree packageChanges;  // what differs from the package afterwards
    } cases[] = {
        {"three deltas", threeDeltas, L"", true, ok,
         {{kExe, f.new1}, {kEsResources, f.new2}, {kDeSari, f.new3}},
         {{Slot(kExe), f.old1}, {Slot(kEsResources), f.old2}, {Slot(kDeSari), f.old3}}},
        {"no deltas and no decoder", {{L"patches\\", ""}}, L"", true, ok, {}, {}},
        // Decoders started before a failure are waited for, and what they
        // rebuilt is kept.
        {"a file left in a source slot", Overlay(threeDeltas, {{Slot(kEsResources), "left over"}}), L"", false,
         failed(kEsResources), {{kExe, f.new1}}, {{Slot(kExe), f.old1}}},
        {"a target file held open", threeDeltas, kEsResources, false,
         failed(kEsResources), {{kExe, f.new1}}, {{Slot(kExe), f.old1}}},
        // A decoder that fails gets its original back into the target.
        {"no decoder", Without(threeDeltas, L"xdelta3.exe"), L"", false, failed(kExe), {}, {}},
        {"a delta made for another file", Overlay(threeDeltas, {{Delta(kDeSari), f.delta2}}), L"", false,
         failed(kDeSari), {{kExe, f.new1}, {kEsResources, f.new2}},
         {{Slot(kExe), f.old1}, {Slot(kEsResources), f.old2}}},
        {"a delta in the encoder's default LZMA form",
         {{L"xdelta3.exe", f.decoder}, {Delta(kExe), f.lzmaDelta1}}, L"", false, failed(kExe), {}, {}},
        // The report names the first file in list order that failed, here
        // one whose decoder had been started before the move that failed.
        {"a decoder fails and a later move fails",
         {{L"xdelta3.exe", f.decoder}, {Delta(kExe), f.delta2}, {Delta(kEsResources), f.delta2},
          {Slot(kEsResources), "left over"}},
         L"", false, failed(kExe), {}, {}},
    };
    for (const Case &c : cases) {
        Prepare(target, c.package);
        ASSERT_FALSE(HasFatalFailure()) << c.name;
        HANDLE held = INVALID_HANDLE_VALUE;
        if (!c.heldOpen.empty()) {
            held = CreateFileW((Target() / c.heldOpen).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, held) << c.name;
        }
        EXPECT_EQ(c.result, PatchResources()) << c.name;
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        EXPECT_EQ(Utf8(c.log), Utf8(LogText())) << c.name;
        // In every case all managed files are in the target.
        FileTree targetAfter = ReadTree(Target().Path());
        EXPECT_EQ(Overlay(target, c.targetChanges), targetAfter) << c.name << "\n" << Describe(targetAfter);
        FileTree packageAfter = ReadTree(Package().Path());
        EXPECT_EQ(Overlay(c.package, c.packageChanges), packageAfter) << c.name << "\n" << Describe(packageAfter);
    }
}

TEST_F(InstallTest, RunInstallTranscriptsAndFiles)
{
    const Fixtures &f = Loaded();
    const std::wstring en = L"Resources\\en.lproj\\", es = L"Resources\\es.lproj\\";
    // The target as shipped, with a language folder richer than the managed files.
    const FileTree shipped = Overlay(ManagedFilesTree(), {
        {kExe, f.old1},
        {en + L"Resources.dll", f.old2},
        {en + L"Help.txt", "help"},
        {en + L"Plugins\\Translate.plg", "plugin"},
        {en + L"Plugins\\More\\Other.plg", "another plugin"},
        {es + L"Spanish.txt", "spanish only"},
        {es + L"Plugins\\Traducir.plg", "spanish plugin"},
    });
    // The deltas for es.lproj are made against what the first two steps leave
    // there: the English Resources.dll and the package's SARIResources.dll.
    const FileTree package = Overlay(InFilesFolder({
        {L"ReadMe-ru.txt", "readme"},
        {es + L"Russian.txt", "russian"},
        {kEsSari, f.old3},
    }), {
        {L"xdelta3.exe", f.decoder},
        {Delta(kExe), f.delta1},
        {Delta(kEsResources), f.delta2},
        {Delta(kEsSari), f.delta3},
    });
    // After the first two steps: es.lproj is the English folder with an empty
    // Plugins folder, and the package's files lie over the target.
    const FileTree rebuilt = Overlay(Without(shipped, es), {
        {es + L"Resources.dll", f.old2},
        {es + L"SARIResources.dll", shipped.at(en + L"SARIResources.dll")},
        {es + L"Help.txt", "help"},
        {es + L"Plugins\\", ""},
    });
    const FileTree copied = Overlay(rebuilt, {
        {L"ReadMe-ru.txt", "readme"},
        {es + L"Russian.txt", "russian"},
        {kEsSari, f.old3},
    });
    const FileTree installed = Overlay(copied, {
        {kExe, f.new1},
        {kEsResources, f.new2},
        {kEsSari, f.new3},
        {L".velmorand", kMarkerBytes},
    });
    const FileTree slotsFilled = Overlay(package, {
        {Slot(kExe), f.old1},
        {Slot(kEsResources), f.old2},
        {Slot(kEsSari), f.old3},
    });
    const FileTree noEnglishPlugins = Without(shipped, en + L"Plugins\\");

    struct Case {
        const char *name;
        FileTree target, package;
        bool result;
        std::wstring log;
        FileTree targetAfter, packageAfter;
    } cases[] = {
        {"success", shipped, package, true, kInstalledLog, installed, slotsFilled},
        {"no Spanish folder", Without(shipped, es), package, false,
         L"Подготавливаю установку русского перевода...  ошибка!\r\n"
         L"\r\n" + kFailedSummary,
         Without(shipped, es), package},
        // The Spanish folder has already been replaced when the missing
        // Plugins folder is noticed.
        {"no Plugins in the English folder", noEnglishPlugins, package, false,
         L"Подготавливаю установку русского перевода...  ошибка!\r\n"
         L"\r\n" + kFailedSummary,
         Without(Without(rebuilt, en + L"Plugins\\"), es + L"Plugins\\"), package},
        {"no files folder in the package", shipped, Without(package, L"files\\"), false,
         L"Подготавливаю установку русского перевода...  ок!\r\n"
         L"Копирую файлы...  ошибка!\r\n"
         L"\r\n" + kFailedSummary,
         rebuilt, Without(package, L"files\\")},
        {"no decoder", shipped, Without(package, L"xdelta3.exe"), false,
         L"Подготавливаю установку русского перевода...  ок!\r\n"
         L"Копирую файлы...  ок!\r\n"
         L"Изменяю файлы ресурсов...  ошибка!\r\n"
         L"** Не удалось изменить файл Sibelius.exe.\r\n"
         L"\r\n" + kFailedSummary,
         copied, Without(package, L"xdelta3.exe")},
        {"a delta made for another file", shipped, Overlay(package, {{Delta(kEsSari), f.delta1}}), false,
         L"Подготавливаю установку русского перевода...  ок!\r\n"
         L"Копирую файлы...  ок!\r\n"
         L"Изменяю файлы ресурсов...  ошибка!\r\n"
         L"** Не удалось изменить файл Resources\\es.lproj\\SARIResources.dll.\r\n"
         L"\r\n" + kFailedSummary,
         Overlay(copied, {{kExe, f.new1}, {kEsResources, f.new2}}),
         Overlay(package, {{Delta(kEsSari), f.delta1}, {Slot(kExe), f.old1}, {Slot(kEsResources), f.old2}})},
    };
    for (const Case &c : cases) {
        Prepare(c.target, c.package);
        ASSERT_FALSE(HasFatalFailure()) << c.name;
        EXPECT_EQ(c.result, RunInstall() == InstallResult::Installed) << c.name;
        EXPECT_EQ(Utf8(c.log), Utf8(LogText())) << c.name;
        FileTree targetAfter = ReadTree(Target().Path());
        EXPECT_EQ(c.targetAfter, targetAfter) << c.name << "\n" << Describe(targetAfter);
        FileTree packageAfter = ReadTree(Package().Path());
        EXPECT_EQ(WithFolders(c.packageAfter), packageAfter) << c.name << "\n" << Describe(packageAfter);
    }
}
