#include <gtest/gtest.h>
#include <functional>
#include "common/progress_log.h"
#include "app/startup.h"
#include "file_tree.h"
#include "common/state.h"
#include "managed_target.h"
#include "test_support.h"

namespace {

// RunStartup finds its package through the process's own command line, which
// here names the test program: the package is the test program's folder, and
// its patches folder exists only while a case runs.
std::wstring PackageDir() { return TestBinDir(); }

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveTree(PatchesFolder(PackageDir()));
        ResetProgramState();
    }
    void TearDown() override
    {
        RemoveTree(PatchesFolder(PackageDir()));
        DeleteTargetRegistry();
        ResetProgramState();
    }
};

const std::wstring kAbout = L"Русский перевод для Sibelius 6.2.0.88\n"
                            L"Версия 2.0.4\n"
                            L"Перевод и установщик подготовлены командой русской локализации, 2026";

const std::wstring kNotFound = L"Ищу Sibelius 6...  ошибка!\r\n"
                               L"** Не удалось найти Sibelius 6.\r\n";
const std::wstring kFirstThree = L"Ищу Sibelius 6...  ок!\r\n"
                                 L"Проверяю версию Sibelius 6...  ок!\r\n"
                                 L"Проверяю отсутствие своих следов...  ок!\r\n";
const std::wstring kWrongVersion = L"Ищу Sibelius 6...  ок!\r\n"
                                   L"Проверяю версию Sibelius 6...  ошибка!\r\n"
                                   L"** Неподходящая версия Sibelius 6.\r\n";
const std::wstring kAlreadyInstalled = L"Ищу Sibelius 6...  ок!\r\n"
                                       L"Проверяю версию Sibelius 6...  ок!\r\n"
                                       L"Проверяю отсутствие своих следов...  ошибка!\r\n"
                                       L"** Sibelius 6 уже был русифицирован этой программой.\r\n";
const std::wstring kReady = kFirstThree + L"Проверяю необходимые файлы...  ок!\r\n";
const std::wstring kFilesFailed = kFirstThree + L"Проверяю необходимые файлы...  ошибка!\r\n";
const std::wstring kDamaged = kFilesFailed + L"** Установка Sibelius 6 повреждена.\r\n";
const std::wstring kAltered = kFilesFailed + L"** Установка Sibelius 6 повреждена.\r\n"
                                             L"** Возможно, Вы уже использовали другой русификатор...\r\n";
const std::wstring kCannotCompute = kFilesFailed + L"** Не удалось вычислить контрольную сумму.\r\n";
const std::wstring kCannotObtain = kFilesFailed + L"** Не удалось получить контрольную сумму.\r\n";

const std::wstring kSibelius = ManagedFiles[0];
const std::wstring kSariLib = ManagedFiles[1];
const std::wstring kEsResources = ManagedFiles[2];
const std::wstring kEsSari = ManagedFiles[3];
const std::wstring kEnResources = ManagedFiles[4];
const std::wstring kDeSari = ManagedFiles[11];

std::string Reversed(std::string s) { return std::string(s.rbegin(), s.rend()); }

struct Scenario {
    const char *name;
    std::function<void(const ManagedTarget &)> arrange;
    bool ready;
    std::wstring log;
    const wchar_t *lockedFile = nullptr;  // held open by another program, sharing nothing
};

} // namespace

TEST_F(StartupTest, AboutTextIsThreeFixedLines)
{
    FormatAboutText();
    EXPECT_EQ(Utf8(kAbout), Utf8(AboutText));
}

TEST_F(StartupTest, ChecksRunInOrderAndStopAtTheFirstFailure)
{
    const std::wstring pkg = PackageDir();
    auto sidecar = [&](const std::wstring &name) { return ManagedTarget::Sidecar(pkg, name); };
    auto write = [](const std::wstring &path, const std::string &bytes) { ASSERT_TRUE(WriteBytes(path, bytes)); };
    auto remove = [](const std::wstring &path) { ASSERT_TRUE(DeleteFileW(path.c_str())); };

    const Scenario scenarios[] = {
        {"all checks pass", [](const ManagedTarget &) {}, true, kReady},
        {"registry key absent", [](const ManagedTarget &) { SetTargetRegistry(RegValue::Absent); },
         false, kNotFound},
        {"wrong version",
         [](const ManagedTarget &t) {
             ASSERT_TRUE(CopyWithFolders(TestBinDir() + L"\\version_6_2_0_87.exe", t.File(kSibelius)));
         },
         false, kWrongVersion},
        // A target this installer has patched: the marker stops start-up before
        // the altered files could be reported as damage.
        {"marker file over altered files",
         [&](const ManagedTarget &t) {
             write(t.Dir() + L"\\.velmorand", kMarkerBytes);
             write(t.File(kEsResources), "translated");
         },
         false, kAlreadyInstalled},
        {"marker folder over a missing file",
         [&](const ManagedTarget &t) {
             ASSERT_TRUE(MakeFolders(t.Dir() + L"\\.velmorand"));
             remove(t.File(kSariLib));
         },
         false, kAlreadyInstalled},
        {"managed file missing, with its checksum file",
         [&](const ManagedTarget &t) { remove(t.File(kSariLib)); }, false, kDamaged},
        {"managed file missing, without its checksum file",
         [&](const ManagedTarget &t) {
             remove(t.File(kSariLib));
             remove(sidecar(kSariLib));
         },
         false, kDamaged},
        {"entry 3 altered",
         [&](const ManagedTarget &t) { write(t.File(kEsResources), "altered"); }, false, kAltered},
        // The walk ends at entry 3: entry 4 missing as well changes nothing.
        {"entry 3 altered, entry 4 missing",
         [&](const ManagedTarget &t) {
             write(t.File(kEsResources), "altered");
             remove(t.File(kEsSari));
         },
         false, kAltered},
        {"3-byte checksum file",
         [&](const ManagedTarget &t) { write(sidecar(kSariLib), Le32(t.Crc(kSariLib)).substr(0, 3)); },
         false, kCannotObtain},
        {"checksum file that cannot be opened (a folder)",
         [&](const ManagedTarget &) {
             remove(sidecar(kSariLib));
             ASSERT_TRUE(MakeFolders(sidecar(kSariLib)));
         },
         false, kCannotObtain},
        {"8-byte checksum file, value in the first 4",
         [&](const ManagedTarget &t) { write(sidecar(kSariLib), Le32(t.Crc(kSariLib)) + "\x01\x02\x03\x04"); },
         true, kReady},
        {"8-byte checksum file, value in the last 4",
         [&](const ManagedTarget &t) { write(sidecar(kSariLib), "\x01\x02\x03\x04" + Le32(t.Crc(kSariLib))); },
         false, kAltered},
        {"checksum stored big-endian",
         [&](const ManagedTarget &t) {
             ASSERT_NE(Le32(t.Crc(kEnResources)), Reversed(Le32(t.Crc(kEnResources))));
             write(sidecar(kEnResources), Reversed(Le32(t.Crc(kEnResources))));
         },
         false, kAltered},
        {"empty target file, four zero bytes stored",
         [&](const ManagedTarget &t) {
             write(t.File(kDeSari), "");
             write(sidecar(kDeSari), std::string(4, '\0'));
         },
         true, kReady},
        {"empty target file, its old checksum stored",
         [&](const ManagedTarget &t) { write(t.File(kDeSari), ""); }, false, kAltered},
        // Without checksums only existence is tested: an altered file passes.
        {"no checksum files at all",
         [&](const ManagedTarget &t) {
             RemoveTree(PatchesFolder(pkg));
             write(t.File(kEsResources), "altered");
         },
         true, kReady},
        {"target file in exclusive use, with its checksum file", [](const ManagedTarget &) {}, false,
         kCannotCompute, kSariLib.c_str()},
        {"target file in exclusive use, without its checksum file",
         [&](const ManagedTarget &) { remove(sidecar(kSariLib)); }, true, kReady, kSariLib.c_str()},
        // The file's checksum is computed before the stored one is read.
        {"target file in exclusive use and a 3-byte checksum file",
         [&](const ManagedTarget &) { write(sidecar(kSariLib), "abc"); }, false, kCannotCompute,
         kSariLib.c_str()},
    };

    for (const Scenario &s : scenarios) {
        SCOPED_TRACE(s.name);
        ManagedTarget target;
        ASSERT_TRUE(target.Ok());
        ASSERT_TRUE(target.WriteChecksums(pkg));
        SetTargetRegistry(target.Dir());
        s.arrange(target);
        if (HasFatalFailure())
            return;
        HANDLE lock = INVALID_HANDLE_VALUE;
        if (s.lockedFile) {
            lock = CreateFileW(target.File(s.lockedFile).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, lock);
        }
        const std::vector<std::wstring> before = TreeNames(target.Dir());
        ResetProgramState();

        EXPECT_EQ(s.ready, RunStartup());

        if (lock != INVALID_HANDLE_VALUE)
            CloseHandle(lock);
        EXPECT_EQ(Utf8(s.log), Utf8(LogText()));
        EXPECT_EQ(PackageDir(), std::wstring(SetupDir));
        EXPECT_EQ(Utf8(kAbout), Utf8(AboutText));   // formatted whatever the checks say
        EXPECT_EQ(before, TreeNames(target.Dir()));  // start-up changes nothing
        RemoveTree(PatchesFolder(pkg));
    }
}
