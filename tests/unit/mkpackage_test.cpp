#include <gtest/gtest.h>
#include <unzip.h>
#include <iowin32.h>  // after unzip.h, whose zlib macros it uses
#include <set>
#include "checks/marker.h"
#include "checks/package.h"
#include "common/handles.h"
#include "file_tree.h"
#include "installations.h"
#include "programs.h"
#include "test_support.h"

namespace {

std::wstring MkpackageExe()
{
    return BuildDir() + L"\\mkpackage.exe";
}

// The tools' temporary folders in %TEMP% by name.
std::set<std::wstring> ToolTempFolders()
{
    WCHAR temp[MAX_PATH + 1];
    DWORD n = GetTempPathW(COUNTOF(temp), temp);
    std::set<std::wstring> names;
    WIN32_FIND_DATAW fd;
    FindHandle find(FindFirstFileW((std::wstring(temp, n) + L"sibru-*").c_str(), &fd));
    if (find.IsValid()) {
        do
            names.insert(fd.cFileName);
        while (FindNextFileW(find.Get(), &fd));
    }
    return names;
}

// Runs mkpackage with `args`; its standard output and error land in `output`.
// However it ends, it leaves no temporary folder of its own behind.
DWORD RunMkpackage(const std::wstring &args, std::string *output)
{
    DWORD code = 0xFFFFFFFF;
    std::string raw;
    std::set<std::wstring> before = ToolTempFolders();
    RunProgram(MkpackageExe(), args, &code, &raw);
    for (const std::wstring &name : ToolTempFolders())
        EXPECT_EQ(1u, before.count(name)) << "left in %TEMP%: " << Utf8(name);
    // Line ends as the console would show them, CR LF, compared as LF.
    output->clear();
    for (char c : raw)
        if (c != '\r')
            output->push_back(c);
    return code;
}

// The start of a Windows program for `machine`: the DOS header, the
// signature and the file header, as far as a reader of the machine looks.
std::string PeHeader(WORD machine)
{
    std::string bytes(0x40 + 4 + sizeof(IMAGE_FILE_HEADER), '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3C] = 0x40;
    memcpy(&bytes[0x40], "PE\0\0", 4);
    memcpy(&bytes[0x44], &machine, sizeof(machine));
    return bytes;
}

std::wstring Args(const std::wstring &original, const std::wstring &translated, const std::wstring &out)
{
    return L"--original \"" + original + L"\" --translated \"" + translated + L"\" --out \"" + out + L"\"";
}

std::wstring ZipArg(const std::wstring &zip)
{
    return L" --zip \"" + zip + L"\"";
}

const std::wstring kEn = L"Resources\\en.lproj\\", kEs = L"Resources\\es.lproj\\";

// A run's output as a reader follows it, the same on every machine: the
// lines that show a step still moving (those ending in "...") come as often
// as the machine is slow and are left out, sizes depend on the build and read
// "N bytes", and each of `paths` reads as its name.
std::string Steps(const std::string &output, const std::vector<std::pair<std::wstring, std::string>> &paths)
{
    std::string steps;
    for (size_t at = 0, end; at < output.size(); at = end + 1) {
        end = output.find('\n', at);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(at, end - at);
        if (line.size() >= 3 && line.compare(line.size() - 3, 3, "...") == 0 && line.compare(0, 2, "  ") == 0)
            continue;
        for (const auto &p : paths)
            for (size_t found; (found = line.find(Utf8(p.first))) != std::string::npos;)
                line.replace(found, Utf8(p.first).size(), p.second);
        for (size_t bytes; (bytes = line.find(" bytes")) != std::string::npos && bytes > 0 &&
                           isdigit(static_cast<unsigned char>(line[bytes - 1]));) {
            size_t digits = line.find_last_not_of("0123456789", bytes - 1) + 1;
            line.replace(digits, bytes - digits, "N");
        }
        steps += line + "\n";
    }
    return steps;
}

// A zip archive as minizip's reader sees it: each entry's stored name (bytes
// as they are, so UTF-8 stays UTF-8) and content, and the names that lack
// the UTF-8 flag. `complete` is false when the archive cannot be read to its
// end or an entry fails its CRC check.
struct ZipContent {
    std::map<std::string, std::string> entries;
    std::vector<std::string> withoutUtf8Flag;
    bool complete = false;
};

ZipContent ReadZip(const std::wstring &path)
{
    ZipContent content;
    zlib_filefunc64_def io;
    fill_win32_filefunc64W(&io);
    unzFile zip = unzOpen2_64(path.c_str(), &io);
    if (!zip)
        return content;
    int next = unzGoToFirstFile(zip);
    for (; next == UNZ_OK; next = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        char name[1024];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(zip) != UNZ_OK)
            break;
        if (!(info.flag & (1 << 11)))
            content.withoutUtf8Flag.push_back(name);
        std::string &bytes = content.entries[name];
        char block[65536];
        int got;
        while ((got = unzReadCurrentFile(zip, block, sizeof(block))) > 0)
            bytes.append(block, got);
        if (got < 0 || unzCloseCurrentFile(zip) != UNZ_OK)
            break;
    }
    content.complete = next == UNZ_END_OF_LIST_OF_FILE;
    unzClose(zip);
    return content;
}

// The entries a zip of the folder `tree` under the top folder `top` must hold.
std::map<std::string, std::string> ZipEntriesOf(const std::string &top, const FileTree &tree)
{
    std::map<std::string, std::string> entries = {{top + "/", ""}};
    for (const auto &e : tree) {
        std::string name = top + "/" + Utf8(e.first);
        for (char &c : name)
            if (c == '\\')
                c = '/';
        entries[name] = e.second;
    }
    return entries;
}

// The files in an uncompressed tar archive, name to content.
std::map<std::string, std::string> TarFiles(const std::string &tar)
{
    std::map<std::string, std::string> files;
    for (size_t at = 0; at + 512 <= tar.size() && tar[at] != 0;) {
        std::string name(tar.c_str() + at, strnlen(tar.c_str() + at, 100));
        size_t size = strtoull(tar.substr(at + 124, 12).c_str(), nullptr, 8);
        if (tar[at + 156] == '0' || tar[at + 156] == 0)
            files[name] = tar.substr(at + 512, size);
        at += 512 + (size + 511) / 512 * 512;
    }
    return files;
}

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
        zip_ = work_ / L"package.zip";
    }

    // Runs a case that must fail: a non-zero exit with `message` on the
    // output, both inputs untouched and nothing at the output, folder or zip.
    void ExpectFailure(const std::wstring &args, const std::string &message)
    {
        FileTree original = ReadTree(original_), translated = ReadTree(translated_);
        FileTree outBefore = ReadTree(out_);
        bool outExisted = PathPresent(out_), zipExisted = PathPresent(zip_);
        std::string zipBefore = ReadBytesOrEmpty(zip_);
        std::string output;
        EXPECT_EQ(1u, RunMkpackage(args, &output)) << output;
        EXPECT_NE(std::string::npos, output.find(message)) << output;
        EXPECT_EQ(original, ReadTree(original_));
        EXPECT_EQ(translated, ReadTree(translated_));
        EXPECT_EQ(outExisted, PathPresent(out_));
        EXPECT_EQ(outBefore, ReadTree(out_));
        EXPECT_EQ(zipExisted, PathPresent(zip_));
        EXPECT_EQ(zipBefore, ReadBytesOrEmpty(zip_));
        for (const std::wstring &name : TreeNames(work_.Path()))
            EXPECT_EQ(std::wstring::npos, name.find(L".partial")) << "left behind: " << Utf8(name);
    }

    TempDir work_;
    std::wstring original_, translated_, out_, zip_;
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
        // The folder of its checksum, where an earlier installer kept its original.
        std::wstring folder = Slot(name).substr(0, Slot(name).find_last_of(L'\\') + 1);
        EXPECT_EQ(1u, package.count(folder)) << Utf8(folder);
    }
    EXPECT_EQ(0u, package.count(Delta(kEs + L"SARIResources.dll")));  // equal to the English one
    // Beside the programs, the user's guide and the decoder's licence and
    // source as the build left them.
    std::set<std::wstring> topLevel;
    for (const auto &e : package)
        if (e.first.find(L'\\') >= e.first.size() - 1)
            topLevel.insert(e.first);
    EXPECT_EQ((std::set<std::wstring>{kFilesEntry, kPatchesEntry, kSetupName, kDecoderName, kReadmeName,
                                      kDecoderLicenceName, kDecoderSourceName, kVersionFileEntry}),
              topLevel);
    // Without --version, the first version, and the summary says so.
    EXPECT_EQ(VersionRecordText("1.0.0"), package[kVersionFileEntry]);
    EXPECT_NE(std::string::npos, output.find("\nversion: 1.0.0 (the default; --version gives another)\n")) << output;
    for (const std::wstring &shipped : {kSetupName, kDecoderName, std::wstring(kDecoderLicenceName), std::wstring(kDecoderSourceName)}) {
        std::string built = ReadBytesOrEmpty(Join(BuildDir(), shipped));
        EXPECT_FALSE(built.empty()) << Utf8(shipped);
        EXPECT_EQ(built, package[shipped]) << Utf8(shipped);
    }
    // The 32-bit programs, which run on every Windows that Sibelius 6.2 runs on.
    for (const std::wstring &program : {kSetupName, kDecoderName}) {
        WORD machine = 0;
        EXPECT_TRUE(ReadProgramMachine(Join(out_, program), &machine)) << Utf8(program);
        EXPECT_EQ(IMAGE_FILE_MACHINE_I386, machine) << Utf8(program);
    }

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

    // What goes with the decoder, and where the archive goes.
    ExpectFailure(Args(original_, translated_, out_) + L" --decoder-licence \"" + work_ / L"nowhere.txt" + L"\"",
                  "the decoder's licence not found");
    ExpectFailure(Args(original_, translated_, out_) + L" --decoder-source \"" + work_ / L"nowhere.tar" + L"\"",
                  "the decoder's source not found");
    for (const std::wstring &inside : {original_ + L"\\p.zip", translated_ + L"\\p.zip", out_ + L"\\p.zip"})
        ExpectFailure(Args(original_, translated_, out_) + ZipArg(inside), "the zip archive must lie outside");
    ExpectFailure(Args(original_, translated_, out_) + ZipArg(work_ / L"nowhere\\p.zip"),
                  "the zip archive's folder does not exist");
    ASSERT_TRUE(WriteBytes(zip_, "an older archive"));
    ExpectFailure(Args(original_, translated_, out_) + ZipArg(zip_), "the zip archive exists already");
    DeleteFileW(zip_.c_str());

    // A file that cannot be read: the error says why in the system's words,
    // for the error that happened. Held open without sharing by this test.
    const struct {
        std::wstring file;
        std::wstring said;
    } busy[] = {
        {translated_ + L"\\Help\\Перевод.txt", L"cannot copy " + translated_ + L"\\Help\\Перевод.txt"},
        {original_ + L"\\SARILib.dll", L" (at " + original_ + L"\\SARILib.dll)"},
    };
    for (const auto &b : busy) {
        ObjectHandle hold(CreateFileW(b.file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(hold.IsValid()) << Utf8(b.file);
        ExpectFailure(Args(original_, translated_, out_), Utf8(WithSystemError(b.said, ERROR_SHARING_VIOLATION)));
    }
    // Programs the package must not carry, refused before anything is written.
    const std::string why =
        "; the package must carry the 32-bit build, which runs on every Windows that Sibelius 6.2 runs on";
    const struct {
        const WCHAR *option;
        std::string file;
        std::string said;
    } programs[] = {
        {L"--setup", PeHeader(IMAGE_FILE_MACHINE_AMD64), " is a 64-bit program" + why},
        {L"--decoder", PeHeader(IMAGE_FILE_MACHINE_AMD64), " is a 64-bit program" + why},
        {L"--setup", PeHeader(0xAA64 /* ARM64 */), " is not a 32-bit x86 program" + why},
        {L"--decoder", "text", " is not a Windows program" + why},
        {L"--decoder", "MZ", " is not a Windows program" + why},
    };
    for (const auto &p : programs) {
        std::wstring program = work_ / L"program.exe";
        ASSERT_TRUE(WriteBytes(program, p.file));
        ExpectFailure(Args(original_, translated_, out_) + L" " + p.option + L" \"" + program + L"\"",
                      Utf8(program) + p.said);
    }
}

// The version given is the package's, recorded for the installer and named
// in the summary; the zip holds the same record.
TEST_F(MkpackageTest, RecordsTheVersionGiven)
{
    std::string output;
    ASSERT_EQ(0u, RunMkpackage(Args(original_, translated_, out_) + L" --version 2.10.65535" + ZipArg(zip_), &output))
        << output;
    EXPECT_EQ(VersionRecordText("2.10.65535"), ReadBytesOrEmpty(PackagePath(kVersionFileFormat, out_)));
    EXPECT_NE(std::string::npos, output.find("\nversion: 2.10.65535\nfiles:")) << output;
    EXPECT_EQ(VersionRecordText("2.10.65535"), ReadZip(zip_).entries["package/" + Utf8(kVersionFileName)]);
}

TEST_F(MkpackageTest, AnEmptyOutputFolderIsFilled)
{
    ASSERT_TRUE(MakeFolders(out_));
    std::string output;
    ASSERT_EQ(0u, RunMkpackage(Args(original_, translated_, out_), &output)) << output;
    EXPECT_TRUE(PathPresent(PackagePath(kSetupFormat, out_)));
}

TEST_F(MkpackageTest, AUsageErrorNamesTheArgumentBeforeTheUsage)
{
    std::string usage;
    EXPECT_EQ(2u, RunMkpackage(L"", &usage));
    EXPECT_EQ(0u, usage.find("usage: mkpackage --original DIR --translated DIR --out DIR")) << usage;

    const struct {
        const wchar_t *args;
        const char *said;
    } cases[] = {
        {L"--orignal a --translated b --out c", "mkpackage: unknown option \"--orignal\"\n"},
        {L"-original a --translated b --out c", "mkpackage: unknown option \"-original\"\n"},
        {L"stray --original a --translated b --out c", "mkpackage: unexpected argument \"stray\"\n"},
        {L"--original a --translated b --out", "mkpackage: option \"--out\" needs a value\n"},
        {L"--original --translated b --out c", "mkpackage: option \"--original\" needs a value\n"},
        {L"--original only", "mkpackage: option \"--translated\" is missing\n"},
        {L"--translated b --out c --zip d.zip", "mkpackage: option \"--original\" is missing\n"},
        {L"--original a --translated b --out c --version", "mkpackage: option \"--version\" needs a value\n"},
        {L"--version --original a --translated b --out c", "mkpackage: option \"--version\" needs a value\n"},
    };
    for (const auto &c : cases) {
        std::string output;
        EXPECT_EQ(2u, RunMkpackage(c.args, &output)) << Utf8(c.args);
        EXPECT_EQ(c.said + usage, output) << Utf8(c.args);
    }
    // A version is three numbers of 16 bits, each written one way only;
    // anything else is refused before anything is read or written.
    for (const wchar_t *version : {L"1.2", L"1.2.3.4", L"65536.0.0", L"01.2.3", L"1.2.x", L"v1.2.3", L"1.-2.3",
                                   L"", L"1.2.3 "}) {
        std::string output;
        EXPECT_EQ(2u, RunMkpackage(Args(original_, translated_, out_) + L" --version \"" + version + L"\"", &output))
            << Utf8(version);
        EXPECT_EQ("mkpackage: option \"--version\" needs three numbers from 0 to 65535, as 1.2.3, not \"" +
                      Utf8(version) + "\"\n" + usage,
                  output)
            << Utf8(version);
        EXPECT_FALSE(PathPresent(out_)) << Utf8(version);
    }
}

// Asked for it, mkpackage prints its usage and succeeds, whatever else the
// command line holds.
TEST_F(MkpackageTest, HelpPrintsTheUsageAndSucceeds)
{
    std::string usage;
    ASSERT_EQ(2u, RunMkpackage(L"", &usage));
    for (const wchar_t *args : {L"--help", L"/?", L"--original a --help", L"--orignal a /?"}) {
        std::string output;
        EXPECT_EQ(0u, RunMkpackage(args, &output)) << Utf8(args);
        EXPECT_EQ(usage, output) << Utf8(args);
    }
}

TEST_F(MkpackageTest, VerificationCatchesAPackageThatDoesNotInstallTheTranslation)
{
    // A "decoder" that exits 0 and writes nothing: encoding seems to work, but
    // the package holds no deltas, so the installation changes no binary.
    // Nothing is written before the verification passes: neither the folder nor the zip.
    ExpectFailure(Args(original_, translated_, out_) + ZipArg(zip_) + L" --decoder \"" + TestBinDir() +
                      L"\\version_none.exe\"",
                  "verification failed: the installed copy differs from the translation:\n"
                  "  differs: Resources\\de.lproj\\SARIResources.dll\n");
}

TEST_F(MkpackageTest, TheReadmeTellsTheUserWhatToDoInNotepadsFormat)
{
    std::string output;
    ASSERT_EQ(0u, RunMkpackage(Args(original_, translated_, out_), &output)) << output;
    std::string readme = ReadBytesOrEmpty(out_ + L"\\" + kReadmeName);

    // UTF-8 with a byte-order mark, CR LF line ends only.
    ASSERT_EQ("\xEF\xBB\xBF", readme.substr(0, 3));
    EXPECT_NE(0, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, readme.data(), int(readme.size()), nullptr, 0));
    for (size_t i = 0; i < readme.size(); i++) {
        bool bareLf = readme[i] == '\n' && (i == 0 || readme[i - 1] != '\r');
        bool bareCr = readme[i] == '\r' && (i + 1 == readme.size() || readme[i + 1] != '\n');
        ASSERT_FALSE(bareLf || bareCr) << "a line end other than CR LF at byte " << i;
    }
    EXPECT_EQ("\r\n", readme.substr(readme.size() - 2));

    // What it must tell, each piece on one line as the user reads it: the
    // installer's messages exactly as it shows them, placeholders aside.
    const wchar_t *const told[] = {
        L"Русский перевод для Sibelius 6.2, версия 2.0.4\r\n",
        L"Sibelius.exe версии 6.2.0.88",
        L"Распакуйте весь архив",
        L"Закройте Sibelius.",
        L"Если Sibelius установлен в папку Program Files",
        L"от имени администратора",
        L"File > Preferences > Language",
        L"Ищу Sibelius 6...\r\n",
        L"** Не удалось найти Sibelius 6.\r\n",
        L"Проверяю версию Sibelius 6...\r\n",
        L"** Установка Sibelius 6 повреждена.\r\n",
        L"** Не удалось определить версию Sibelius 6.\r\n",
        L"** Неподходящая версия Sibelius 6.\r\n",
        L"Проверяю отсутствие своих следов...\r\n",
        L"** Sibelius 6 уже был русифицирован этой программой.\r\n",
        L"Проверяю необходимые файлы...\r\n",
        L"** Возможно, Вы уже использовали другой русификатор...\r\n",
        L"** Рядом с setup.exe нет файлов перевода.\r\n",
        L"** Этот комплект перевода уже использован. Распакуйте архив заново.\r\n",
        L"** Файл с версией перевода повреждён.\r\n",
        L"** Файл перевода <имя файла> не подходит к папке Sibelius 6.\r\n",
        L"** Путь к папке установщика слишком длинный. Перенесите папку ближе к корню диска.\r\n",
        L"** Файл <имя файла> занят другой программой.\r\n",
        L"** Папка <папка> занята другой программой.\r\n",
        L"** Файл <имя файла> только для чтения.\r\n",
        L"** Снимите с него атрибут «Только чтение» и повторите попытку.\r\n",
        L"** Закройте Sibelius 6 и нажмите «Установить» ещё раз.\r\n",
        L"** Закройте Sibelius 6 и запустите setup.exe ещё раз.\r\n",
        L"** Не удалось вернуть на место <имя>.\r\n",
        L"** ... и ещё <N>.\r\n",
        L"** Нет прав на запись в папку <папка>.\r\n",
        L"** Запустите setup.exe от имени администратора.\r\n",
        L"** Недостаточно места на диске <диск>: (нужно <N> МБ, свободно <M> МБ).\r\n",
        L"** Не удалось изменить файл <имя файла>.",
        L"** Не удалось запустить xdelta3.exe (ошибка <N>).\r\n",
        L"** xdelta3.exe завершился с кодом <N>.\r\n",
        L"** xdelta3: <сообщение>\r\n",
        L"** xdelta3.exe не завершился за 10 минут.\r\n",
        L"Отменяю изменения...\r\n",
        L"Sibelius 6 остался в прежнем состоянии.\r\n",
        L"** Прежние файлы сохранены в папке <папка>.\r\n",
        L"Отменяю прерванную установку...\r\n",
        L"Завершаю прерванную установку...\r\n",
        L"** Не удалось переименовать <папка>.\r\n",
        L"** Журнал прерванной установки повреждён.\r\n",
        L"** Не удалось вычислить контрольную сумму.\r\n",
        L"** Не удалось получить контрольную сумму.\r\n",
        L"** Путь к папке Sibelius 6 слишком длинный.\r\n",
        L"** Чтобы удалить перевод, откройте «Программы и компоненты» или запустите setup.exe /UNINSTALL.\r\n",
        L"** Установлена версия перевода <прежняя>, её заменит версия <новая>.\r\n",
        L"** Установлен перевод без номера версии, его заменит версия <новая>.\r\n",
        L"** Уже установлена более новая версия перевода: <установленная>.\r\n",
        L"Кнопка «Установить» тогда называется «Обновить»",
        L"Убираю прежнюю версию перевода...\r\n",
        L"Русский перевод для Sibelius 6 обновлён до версии <новая>!\r\n",
        L"** Закройте Sibelius 6 и нажмите «Обновить» ещё раз.\r\n",
        L"Не удалось обновить русский перевод для Sibelius 6.\r\n",
        L"Русский перевод удалён.\r\n",
        L"Sibelius 6 возвращён в прежнее состояние.\r\n",
        L"Не удалось удалить русский перевод.\r\n",
        L"«Неверный параметр: <ключ>»",
        L"Не удалось создать файл журнала <путь>.\r\n",
        L"setup.exe /S /LOG=",
        L"  0  перевод установлен;\r\n",
        L"  1  перевод уже был установлен",
        L"  2  установка невозможна",
        L"  3  установка не удалась и отменена",
        L"  4  установка не удалась и отменить её полностью не удалось",
        L"  5  неверная командная строка;\r\n",
        L"  6  файл, который нужно изменить, занят",
        L"  7  не удалось создать файл журнала",
        L"«Sibelius 6 Russian removal.log» во временной папке",
        L"«Код завершения: N»",
        L"  1618  другая копия установщика работает дольше часа",
        L"Ключ /? показывает",
        L"setup.exe /S ждёт",
        L"GNU General Public License версии 2 или более поздней",
        L"xdelta3 3.0.11",
    };
    for (const wchar_t *piece : told)
        EXPECT_NE(std::string::npos, readme.find(Utf8(piece))) << Utf8(piece);
    // The package's record of its version, by its name in the package.
    EXPECT_NE(std::string::npos, readme.find(Utf8(L"В файле " + std::wstring(kVersionFileName) + L" рядом с setup.exe")));
    // Where the decoder's licence and source are, by the names they have in the package.
    EXPECT_NE(std::string::npos, readme.find(Utf8(L"в файле " + std::wstring(kDecoderLicenceName))));
    EXPECT_NE(std::string::npos, readme.find(Utf8(L"в архиве " + std::wstring(kDecoderSourceName))));
    // Where an administrator finds an installed translation: the entry's key
    // and the marker, by the names the installer gives them.
    EXPECT_NE(std::string::npos, readme.find(Utf8(L"раздел реестра " + std::wstring(kUninstallRegistryName))));
    EXPECT_NE(std::string::npos, readme.find(Utf8(L"HKLM\\" + std::wstring(kUninstallRegistryFolder) + L"\r\n")));
    EXPECT_NE(std::string::npos,
              readme.find(Utf8(L"файл " + std::wstring(kInstallMarkerName) + L" в папке Sibelius 6")));
    // The names mkpackage fills in are capitals in braces; the entry's GUID
    // is in braces too, but has digits and dashes.
    for (size_t open = readme.find('{'); open != std::string::npos; open = readme.find('{', open + 1)) {
        const size_t name = readme.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_", open + 1);
        EXPECT_FALSE(name != std::string::npos && readme[name] == '}' && name > open + 1)
            << "a name left unfilled: " << readme.substr(open, name - open + 1);
    }
}

TEST_F(MkpackageTest, TheDecodersLicenceAndCompleteSourceTravelWithIt)
{
    std::string output;
    ASSERT_EQ(0u, RunMkpackage(Args(original_, translated_, out_), &output)) << output;

    std::string licence = ReadBytesOrEmpty(out_ + L"\\" + kDecoderLicenceName);
    EXPECT_EQ(0u, licence.find("\t\t    GNU GENERAL PUBLIC LICENSE\r\n\t\t       Version 2, June 1991\r\n"));
    EXPECT_EQ(std::string::npos, licence.find("\n\n")) << "line ends left as LF";

    // One folder holding Debian's source package, every file its .dsc lists
    // at the size it lists, and our part of the build with a note.
    std::map<std::string, std::string> files = TarFiles(ReadBytesOrEmpty(out_ + L"\\" + kDecoderSourceName));
    const std::string top = "xdelta3-3.0.11-source/";
    std::string dsc;
    for (const auto &f : files) {
        EXPECT_EQ(0u, f.first.find(top)) << f.first;
        if (f.first.size() > 4 && f.first.compare(f.first.size() - 4, 4, ".dsc") == 0) {
            EXPECT_EQ("", dsc) << "a second .dsc: " << f.first;
            dsc = f.second;
        }
    }
    for (const char *ours : {"README.txt", "decoder/CMakeLists.txt", "decoder/unicode_args.c",
                             "decoder/unicode_paths.h", "decoder/xdelta3.rc.in"})
        EXPECT_EQ(1u, files.count(top + ours)) << ours;

    // The .dsc's "Files:" section, one " md5 size name" line each.
    size_t section = dsc.find("\nFiles:\n");
    ASSERT_NE(std::string::npos, section) << dsc;
    std::set<std::string> listed;
    for (size_t line = section + 8; line < dsc.size() && dsc[line] == ' ';) {
        size_t end = dsc.find('\n', line);
        std::string fields = dsc.substr(line + 1, end - line - 1);
        size_t sp1 = fields.find(' '), sp2 = fields.find(' ', sp1 + 1);
        std::string name = top + fields.substr(sp2 + 1);
        listed.insert(name);
        ASSERT_EQ(1u, files.count(name)) << name;
        EXPECT_EQ(strtoull(fields.substr(sp1 + 1, sp2 - sp1 - 1).c_str(), nullptr, 10), files[name].size()) << name;
        line = end + 1;
    }
    EXPECT_EQ(2u, listed.size()) << "the .orig and the .debian tarball";
}

TEST_F(MkpackageTest, ShowsEachStepAsItGoes)
{
    std::string output;
    ASSERT_EQ(0u, RunMkpackage(Args(original_, translated_, out_) + ZipArg(zip_), &output)) << output;
    // The fixture's installation: 24 files, four of them to ship besides the
    // managed files, 29 in the package. Its Sibelius.exe is a program of the
    // build, whose checksum changes with it.
    char exeCrc[9];
    snprintf(exeCrc, sizeof(exeCrc), "%08x",
             static_cast<unsigned>(ReferenceCrc32(ReadBytesOrEmpty(original_ + L"\\Sibelius.exe"))));
    EXPECT_EQ("Copying the original to a work folder...\n"
              "  24 files copied, N bytes\n"
              "Comparing the translated installation with the original...\n"
              "  78 entries compared, 4 files to ship, N bytes\n"
              "Making checksums and deltas...\n"
              "  Sibelius.exe: delta N bytes\n"
              "  SARILib.dll: delta N bytes\n"
              "  Resources\\es.lproj\\Resources.dll: delta N bytes\n"
              "  Resources\\es.lproj\\SARIResources.dll: unchanged\n"
              "  Resources\\en.lproj\\Resources.dll: delta N bytes\n"
              "  Resources\\en.lproj\\SARIResources.dll: unchanged\n"
              "  Resources\\fr.lproj\\Resources.dll: unchanged\n"
              "  Resources\\fr.lproj\\SARIResources.dll: delta N bytes\n"
              "  Resources\\it.lproj\\Resources.dll: delta N bytes\n"
              "  Resources\\it.lproj\\SARIResources.dll: unchanged\n"
              "  Resources\\de.lproj\\Resources.dll: unchanged\n"
              "  Resources\\de.lproj\\SARIResources.dll: delta N bytes\n"
              "Verifying: copying the original and the package to a work folder...\n"
              "  24 files copied, N bytes\n"
              "  29 files copied, N bytes\n"
              "Verifying: installing the package on the copy...\n"
              "  the installation completed\n"
              "Verifying: comparing the installed copy with the translation...\n"
              "Writing the zip archive...\n"
              "  N bytes\n"
              "\n"
              "Package: <out>\n"
              "Archive: <zip>\n"
              "version: 1.0.0 (the default; --version gives another)\n"
              "files:   4 files, N bytes\n"
              "managed files:\n"
              "  Sibelius.exe                              crc32 " + std::string(exeCrc) + "  delta N bytes\n"
              "  SARILib.dll                               crc32 34d52ae2  delta N bytes\n"
              "  Resources\\es.lproj\\Resources.dll          crc32 941af36e  delta N bytes\n"
              "  Resources\\es.lproj\\SARIResources.dll      crc32 af29b6a5  unchanged\n"
              "  Resources\\en.lproj\\Resources.dll          crc32 9d7910c1  delta N bytes\n"
              "  Resources\\en.lproj\\SARIResources.dll      crc32 af95a920  unchanged\n"
              "  Resources\\fr.lproj\\Resources.dll          crc32 7a6d6a25  unchanged\n"
              "  Resources\\fr.lproj\\SARIResources.dll      crc32 abed3d41  delta N bytes\n"
              "  Resources\\it.lproj\\Resources.dll          crc32 9a7414fd  delta N bytes\n"
              "  Resources\\it.lproj\\SARIResources.dll      crc32 8d26c629  unchanged\n"
              "  Resources\\de.lproj\\Resources.dll          crc32 ad80bbd1  unchanged\n"
              "  Resources\\de.lproj\\SARIResources.dll      crc32 a3ee6353  delta N bytes\n"
              "verification: passed\n",
              Steps(output, {{zip_, "<zip>"}, {out_, "<out>"}}));
}

TEST_F(MkpackageTest, AStepThatTakesItsTimeShowsALineEachSecond)
{
    // An encoder that takes a second and a half over each file and writes
    // nothing: the verification fails, but first each encoding shows that it
    // is moving, after the step's own line and before the delta's.
    std::string output;
    EXPECT_EQ(1u, RunMkpackage(Args(original_, translated_, out_) + L" --decoder \"" + TestBinDir() +
                                   L"\\slow_decoder.exe\"",
                               &output));
    size_t step = output.find("Making checksums and deltas...\n");
    size_t moving = output.find("\n  encoding Sibelius.exe, ", step);
    size_t delta = output.find("\n  Sibelius.exe: delta 0 bytes\n", step);
    ASSERT_NE(std::string::npos, delta) << output;
    EXPECT_LT(moving, delta) << output;
    EXPECT_EQ(output.find(" s...\n", moving), output.find('\n', moving + 1) - 5) << output;
}

TEST_F(MkpackageTest, TheZipHoldsThePackageUnderTheFolderName)
{
    // Cyrillic names for the folder, the archive and files inside, with an
    // empty folder among them.
    out_ = work_ / L"Перевод 6.2";
    zip_ = work_ / L"Перевод 6.2.zip";
    ASSERT_TRUE(MakeFolders(translated_ + L"\\Scores\\Русские партитуры"));
    std::string output;
    ASSERT_EQ(0u, RunMkpackage(Args(original_, translated_, out_) + ZipArg(zip_), &output)) << output;
    EXPECT_NE(std::string::npos, output.find("Archive: ")) << output;

    FileTree package = ReadTree(out_);
    ASSERT_EQ(1u, package.count(InFiles(L"Scores\\Русские партитуры\\")));
    ASSERT_EQ(1u, package.count(InFiles(L"Help\\Перевод.txt")));
    ZipContent zip = ReadZip(zip_);
    EXPECT_TRUE(zip.complete);
    EXPECT_EQ(ZipEntriesOf(Utf8(L"Перевод 6.2"), package), zip.entries);
    EXPECT_EQ(std::vector<std::string>(), zip.withoutUtf8Flag);
    for (const std::wstring &name : {std::wstring(), kSetupName, kDecoderName, std::wstring(kReadmeName)})
        EXPECT_EQ(0u, zip.entries.count(Utf8(Join(L"Перевод 6.2", name)))) << "the names hold slashes";
    for (const std::wstring &name : TreeNames(work_.Path()))
        EXPECT_EQ(std::wstring::npos, name.find(L".partial")) << "left behind: " << Utf8(name);
}
