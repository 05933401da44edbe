// mkpackage: builds the installer's package from a Sibelius 6.2 installation
// as shipped and the same installation as it should look once translated.
//
//   mkpackage --original DIR --translated DIR --out DIR [--version X.Y.Z] [--zip FILE] [--setup EXE]
//             [--decoder EXE] [--decoder-licence FILE] [--decoder-source FILE]
//
// The package is assembled in a folder beside the output and moved into place
// only after the installer's own code has turned a copy of the original into
// the translated installation, byte for byte.
#include <windows.h>
#include <stdint.h>
#include <string>
#include <vector>
#include "common/progress_log.h"
#include "checks/integrity.h"
#include "checks/package.h"
#include "checks/target.h"
#include "checks/version.h"
#include "common/handles.h"
#include "common/paths.h"
#include "common/state.h"
#include "install/install.h"
#include "checks/marker.h"
#include "install/tree.h"
#include "console.h"
#include "files.h"
#include "package_paths.h"
#include "programs.h"
#include "publish.h"
#include "temp_dir.h"
#include "text.h"

namespace {

bool FullPath(const std::wstring &path, std::wstring *full)
{
    WCHAR buf[4096];
    DWORD n = GetFullPathNameW(path.c_str(), COUNTOF(buf), buf, nullptr);
    if (n >= COUNTOF(buf))
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
    if (n == 0 || n >= COUNTOF(buf))
        return false;
    *full = buf;
    while (full->size() > 3 && full->back() == L'\\')
        full->pop_back();
    return true;
}

std::wstring Hex32(uint32_t value)
{
    WCHAR buf[16];
    _snwprintf(buf, COUNTOF(buf), L"%08lx", static_cast<unsigned long>(value));
    return buf;
}

bool IsManaged(const std::wstring &rel)
{
    for (const WCHAR *const *name = ManagedFiles; *name; name++)
        if (_wcsicmp(rel.c_str(), *name) == 0)
            return true;
    return false;
}

// True when `inner` is `outer` or lies below it.
bool IsInside(const std::wstring &inner, const std::wstring &outer)
{
    if (inner.size() < outer.size() || _wcsnicmp(inner.c_str(), outer.c_str(), outer.size()) != 0)
        return false;
    return inner.size() == outer.size() || inner[outer.size()] == L'\\' || outer.back() == L'\\';
}

// The installer's steps report into its progress log; show what a failing one said.
std::wstring LogSince(size_t start)
{
    std::wstring text = LogText();
    return start < text.size() ? text.substr(start) : std::wstring();
}

// The version a package gets when none is given: the first.
constexpr TranslationVersion kDefaultVersion = {true, {1, 0, 0}};

struct Options {
    std::wstring original, translated, out, setup, decoder;
    Publication publication;
    TranslationVersion version = kDefaultVersion;
    bool versionGiven = false;
};

std::wstring VersionText(const TranslationVersion &version)
{
    WCHAR text[kVersionChars];
    FormatVersion(version, text);
    return text;
}

// A copy shows a line every this many files, besides one each second.
const size_t kFilesPerLine = 500;

// What a folder copy has done so far, for its progress lines.
struct CopyCount {
    size_t files = 0;
    uint64_t bytes = 0;
    ProgressClock clock;

    // `current`: what is copied so far of the file being copied.
    void Show(uint64_t current, bool done) const
    {
        PrintOut(L"  " + std::to_wstring(files) + L" files copied, " + Bytes(bytes + current) + (done ? L"" : L"..."));
    }
};

// Within one big file: a line each second with the bytes so far.
DWORD CALLBACK ShowFileCopy(LARGE_INTEGER, LARGE_INTEGER copied, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD, HANDLE,
                            HANDLE, void *count)
{
    CopyCount *c = static_cast<CopyCount *>(count);
    if (c->clock.Due())
        c->Show(copied.QuadPart, false);
    return PROGRESS_CONTINUE;
}

// Copies what lies below the folder `from` into `to`, made with its missing
// parents. Links to folders are followed, as the installer's own copies do.
// Stops at the first failure with GetLastError saying why and `failed`
// naming the entry, so that no copy is taken for whole that is not.
bool CopyBelow(const std::wstring &from, const std::wstring &to, CopyCount *count, std::wstring *failed)
{
    *failed = to;
    if (!MakeFolders(to))
        return false;
    *failed = from;
    WIN32_FIND_DATAW fd;
    FindHandle find(FindFirstFileW((from + L"\\*").c_str(), &fd));
    if (!find.IsValid())
        return false;
    do {
        if (!wcscmp(fd.cFileName, L".") || !wcscmp(fd.cFileName, L".."))
            continue;
        std::wstring source = Join(from, fd.cFileName), target = Join(to, fd.cFileName);
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!CopyBelow(source, target, count, failed))
                return false;
            continue;
        }
        *failed = source;
        if (!CopyFileExW(source.c_str(), target.c_str(), ShowFileCopy, count, nullptr, COPY_FILE_FAIL_IF_EXISTS))
            return false;
        count->files++;
        count->bytes += FileSize(target);
        if (count->files % kFilesPerLine == 0 || count->clock.Due())
            count->Show(0, false);
    } while (FindNextFileW(find.Get(), &fd));
    find.Close();
    *failed = from;
    return GetLastError() == ERROR_NO_MORE_FILES;
}

// A copy of the folder `from` at `to` with a line for its total; on failure
// `failed` names what could not be read or written.
bool CopyFolder(const std::wstring &from, const std::wstring &to, std::wstring *failed)
{
    CopyCount count;
    if (!CopyBelow(from, to, &count, failed))
        return false;
    count.Show(0, true);
    return true;
}

struct ManagedSummary {
    std::wstring name;
    uint32_t crc;
    bool changed;
    uint64_t deltaSize;
};

// Each step returns false at its first failure, with Error() saying what
// went wrong in the words the user is shown.
class Builder {
public:
    explicit Builder(const Options &o) : opt_(o) {}

    bool Run()
    {
        if (!CheckInputs())
            return false;
        TempDir work;
        if (!work.IsValid())
            return FailSystem(L"cannot create a work folder");
        work_ = work.Path();
        staging_ = opt_.out + L".partial-" + std::to_wstring(GetCurrentProcessId());
        RemoveTree(staging_);
        if (!(Stage() && CollectFiles() && MakePatches() && CopyPrograms() && Verify() && Publish())) {
            RemoveTree(staging_);
            return false;
        }
        PrintSummary();
        return true;
    }

    const std::wstring &Error() const { return error_; }

private:
    bool Fail(const std::wstring &message)
    {
        error_ = message;
        return false;
    }

    // For a step the system refused: its reason follows the message.
    bool FailSystem(const std::wstring &message) { return Fail(WithSystemError(message)); }

    // The package carries the 32-bit programs: they run on every Windows
    // that Sibelius 6.2 runs on, 32-bit ones included, and the installer
    // reads the registry as the 32-bit Sibelius does.
    bool CheckShippedProgram(const std::wstring &program)
    {
        if (!IsFile(program))
            return Fail(L"program not found: " + program);
        WORD machine;
        if (!ReadProgramMachine(program, &machine))
            return FailSystem(L"cannot read " + program);
        if (machine == IMAGE_FILE_MACHINE_I386)
            return true;
        const WCHAR *what = machine == IMAGE_FILE_MACHINE_UNKNOWN ? L" is not a Windows program"
                            : machine == IMAGE_FILE_MACHINE_AMD64 ? L" is a 64-bit program"
                                                                   : L" is not a 32-bit x86 program";
        return Fail(program + what + L"; the package must carry the 32-bit build, which runs on every Windows that "
                                     L"Sibelius 6.2 runs on");
    }

    bool RequireReadableFolder(const std::wstring &path, const WCHAR *what)
    {
        if (!IsFolder(path))
            return Fail(std::wstring(what) + L" folder not found: " + path);
        WIN32_FIND_DATAW fd;
        FindHandle find(FindFirstFileW((path + L"\\*").c_str(), &fd));
        if (!find.IsValid())
            return FailSystem(std::wstring(what) + L" folder cannot be read: " + path);
        return true;
    }

    bool CheckInputs()
    {
        if (!RequireReadableFolder(opt_.original, L"original") ||
            !RequireReadableFolder(opt_.translated, L"translated"))
            return false;
        for (const std::wstring *input : {&opt_.original, &opt_.translated})
            if (IsInside(opt_.out, *input) || IsInside(*input, opt_.out))
                return Fail(L"the output folder must lie outside the input folders: " + opt_.out);
        if (PathPresent(opt_.out)) {
            if (!IsFolder(opt_.out))
                return Fail(L"the output exists and is not a folder: " + opt_.out);
            if (!ListTree(opt_.out).empty())
                return Fail(L"the output folder exists and is not empty: " + opt_.out);
        } else {
            std::wstring parent = opt_.out.substr(0, opt_.out.find_last_of(L'\\'));
            if (!IsFolder(parent))
                return Fail(L"the output folder's parent does not exist: " + parent);
        }

        std::wstring exe = Join(opt_.original, L"Sibelius.exe");
        unsigned version[4];
        if (!IsFile(exe))
            return Fail(L"the original has no Sibelius.exe: " + exe);
        if (!ReadFileVersion(exe.c_str(), version))
            return FailSystem(L"cannot read the file version of " + exe);
        if (!IsTargetVersion(version))
            return Fail(L"the original's Sibelius.exe is version " + std::to_wstring(version[0]) + L"." +
                        std::to_wstring(version[1]) + L"." + std::to_wstring(version[2]) + L"." +
                        std::to_wstring(version[3]) + L", not 6.2.0.88");

        std::wstring missing;
        for (const WCHAR *const *name = ManagedFiles; *name; name++) {
            if (!IsFile(Join(opt_.original, *name)))
                missing += L"\n  original:   " + std::wstring(*name);
            if (!IsFile(Join(opt_.translated, *name)))
                missing += L"\n  translated: " + std::wstring(*name);
        }
        if (!missing.empty())
            return Fail(L"managed files are missing:" + missing);

        for (const std::wstring *program : {&opt_.setup, &opt_.decoder})
            if (!CheckShippedProgram(*program))
                return false;

        std::wstring message;
        for (const std::wstring *folder : {&opt_.original, &opt_.translated, &opt_.out})
            if (!opt_.publication.zip.empty() && IsInside(opt_.publication.zip, *folder))
                return Fail(L"the zip archive must lie outside the input and output folders: " + opt_.publication.zip);
        if (!CheckPublication(opt_.publication, &message))
            return Fail(message);
        return true;
    }

    // The original as the installer leaves it just before patching: the
    // Spanish folder rebuilt from the English one with its plug-ins emptied.
    bool Stage()
    {
        stage_ = work_ + L"\\stage";
        PrintOut(L"Copying the original to a work folder...");
        std::wstring failed;
        if (!CopyFolder(opt_.original, stage_, &failed))
            return FailSystem(L"cannot copy the original to " + stage_ + L" (at " + failed + L")");
        std::wstring spanish = Join(stage_, kSpanishFolder);
        if (!IsFolder(spanish) || !ClearTree(spanish.c_str(), TreeRoot::Remove, ReadOnlyFiles::Stop) ||
            !RebuildLanguageFolder(Join(stage_, kEnglishFolder).c_str(), spanish.c_str()))
            return FailSystem(L"the installer cannot prepare the original's language folder (is "
                              L"Resources\\es.lproj there, and Resources\\en.lproj\\Plugins?)");
        return true;
    }

    bool CollectFiles()
    {
        PrintOut(L"Comparing the translated installation with the original...");
        std::vector<std::wstring> leftovers;
        size_t seen = 0;
        for (const TreeEntry &e : ListTree(stage_)) {
            if (!PathPresent(Join(opt_.translated, e.rel)))
                leftovers.push_back(e.rel + (e.folder ? L"\\" : L""));
            Progress(++seen);
        }
        if (!leftovers.empty()) {
            std::wstring list;
            for (const std::wstring &rel : leftovers)
                list += L"\n  " + rel;
            return Fail(L"the translated installation lacks these, which the installation would leave in place:" +
                        list);
        }
        std::wstring files = PackagePath(kFilesFolderFormat, staging_);
        if (!MakeFolders(files))
            return FailSystem(L"cannot create " + files);
        translatedEntries_ = ListTree(opt_.translated);
        for (const TreeEntry &e : translatedEntries_) {
            Progress(++seen);
            std::wstring from = Join(opt_.translated, e.rel), at = Join(stage_, e.rel), to = Join(files, e.rel);
            if (e.folder) {
                if (!IsFolder(at) && !MakeFolders(to))
                    return FailSystem(L"cannot create " + to);
                continue;
            }
            if (IsManaged(e.rel) || SameContent(from, at))
                continue;
            if (!CopyWithFolders(from, to))
                return FailSystem(L"cannot copy " + from);
            fileCount_++;
            fileBytes_ += FileSize(from);
        }
        PrintOut(L"  " + std::to_wstring(seen) + L" entries compared, " + std::to_wstring(fileCount_) +
                 L" files to ship, " + Bytes(fileBytes_));
        return true;
    }

    // Runs the decoder's encoder: a delta that turns `from` into `to`.
    bool MakeDelta(const std::wstring &name, const std::wstring &from, const std::wstring &to,
                   const std::wstring &delta, uint64_t *size)
    {
        DWORD code = 1;
        std::string said;
        StillWorking encoding(L"encoding " + name);
        if (!EncodeDelta(opt_.decoder, from, to, delta, &code, &said))
            return FailSystem(L"cannot run " + opt_.decoder);
        if (code != 0)
            return Fail(L"the encoder failed (exit code " + std::to_wstring(code) + L") on " + to + L":\n" +
                        FromUtf8(said));
        *size = FileSize(delta);
        return true;
    }

    bool MakePatches()
    {
        PrintOut(L"Making checksums and deltas...");
        for (const WCHAR *const *name = ManagedFiles; *name; name++) {
            ManagedSummary s{*name, 0, false, 0};
            std::wstring original = Join(opt_.original, *name), translated = Join(opt_.translated, *name);
            std::wstring atPatchTime = Join(stage_, *name), slot = PackagePath(kSlotFormat, staging_, *name);
            std::wstring checksum = PackagePath(kChecksumFormat, staging_, *name);
            // The installation moves the file it patches into its slot: the slot's folder must exist.
            std::wstring folder = slot.substr(0, slot.find_last_of(L'\\'));
            if (!MakeFolders(folder))
                return FailSystem(L"cannot create " + folder);
            if (!FileCrc32(original.c_str(), &s.crc))
                return FailSystem(L"cannot read " + original);
            if (!WriteBytes(checksum, Le32(s.crc)))
                return FailSystem(L"cannot write " + checksum);
            if (!SameContent(translated, atPatchTime)) {
                s.changed = true;
                if (!MakeDelta(s.name, atPatchTime, translated, PackagePath(kDeltaFormat, staging_, *name),
                               &s.deltaSize))
                    return false;
            }
            PrintOut(L"  " + s.name + L": " + (s.changed ? L"delta " + Bytes(s.deltaSize) : L"unchanged"));
            managed_.push_back(s);
        }
        return true;
    }

    bool CopyPrograms()
    {
        if (!CopyFileW(opt_.setup.c_str(), PackagePath(kSetupFormat, staging_).c_str(), FALSE) ||
            !CopyFileW(opt_.decoder.c_str(), PackagePath(kDecoderFormat, staging_).c_str(), FALSE))
            return FailSystem(L"cannot copy setup.exe and xdelta3.exe into the package");
        std::wstring message;
        if (!AddPublicationFiles(opt_.publication, staging_, &message))
            return Fail(message);
        char record[kVersionRecordBytes];
        std::wstring path = PackagePath(kVersionFileFormat, staging_);
        if (!WriteBytes(path, std::string(record, ComposeVersionRecord(opt_.version, record))))
            return FailSystem(L"cannot write " + path);
        return true;
    }

    // Installs the new package on a fresh copy of the original with the
    // installer's own code, then compares the result with the translation.
    bool Verify()
    {
        PrintOut(L"Verifying: copying the original and the package to a work folder...");
        std::wstring target = work_ + L"\\verify-target", package = work_ + L"\\verify-package", failed;
        if (!CopyFolder(opt_.original, target, &failed) || !CopyFolder(staging_, package, &failed))
            return FailSystem(L"cannot copy the original and the package for the verification (at " + failed + L")");
        if (!SetTargetDir(target.c_str()) || !SetSetupDir(package.c_str()))
            return Fail(L"the work folder's path is too long: " + work_);
        PrintOut(L"Verifying: installing the package on the copy...");
        size_t mark = wcslen(LogText());
        InstallResult result;
        {
            StillWorking installing(L"installing");
            // Kept out of the registry: this machine's own installation, if
            // any, keeps its entry in "Programs and Features".
            result = RunInstall(Registration::Trial);
        }
        if (result != InstallResult::Installed) {
            PrintOut(L"  the installation failed");
            return Fail(L"verification failed: the installation did not complete:\n" + LogSince(mark));
        }
        PrintOut(L"  the installation completed");
        // The marker and the backup are the installer's own, not part of the
        // translation.
        DeleteFileW(Join(target, kInstallMarkerName).c_str());
        if (!ClearTree(PackagePath(kBackupFolderFormat, target).c_str(), TreeRoot::Remove, ReadOnlyFiles::Delete))
            return FailSystem(L"cannot remove the verification's backup");

        PrintOut(L"Verifying: comparing the installed copy with the translation...");
        std::wstring problems;
        size_t seen = 0;
        for (const TreeEntry &e : translatedEntries_) {
            std::wstring got = Join(target, e.rel);
            if (e.folder ? !IsFolder(got) : !SameContent(Join(opt_.translated, e.rel), got))
                problems += (PathPresent(got) ? L"\n  differs: " : L"\n  missing: ") + e.rel;
            Progress(++seen);
        }
        for (const TreeEntry &e : ListTree(target))
            if (!PathPresent(Join(opt_.translated, e.rel)))
                problems += L"\n  not in the translation: " + e.rel;
        if (!problems.empty())
            return Fail(L"verification failed: the installed copy differs from the translation:" + problems);
        verified_ = true;
        return true;
    }

    bool Publish()
    {
        std::wstring message;
        if (opt_.publication.zip.empty())
            return PublishPackage(opt_.publication, staging_, opt_.out, &message) || Fail(message);
        PrintOut(L"Writing the zip archive...");
        {
            StillWorking zipping(L"writing the zip archive");
            if (!PublishPackage(opt_.publication, staging_, opt_.out, &message))
                return Fail(message);
        }
        PrintOut(L"  " + Bytes(FileSize(opt_.publication.zip)));
        return true;
    }

    // Comparisons read every file: a line every thousand entries and one
    // each second.
    void Progress(size_t seen)
    {
        if (seen % 1000 == 0 || clock_.Due())
            PrintOut(L"  " + std::to_wstring(seen) + L" entries...");
    }

    void PrintSummary()
    {
        PrintOut(L"");
        PrintOut(L"Package: " + opt_.out);
        if (!opt_.publication.zip.empty())
            PrintOut(L"Archive: " + opt_.publication.zip);
        PrintOut(L"version: " + VersionText(opt_.version) +
                 (opt_.versionGiven ? L"" : L" (the default; --version gives another)"));
        PrintOut(L"files:   " + std::to_wstring(fileCount_) + L" files, " + Bytes(fileBytes_));
        PrintOut(L"managed files:");
        for (const ManagedSummary &s : managed_) {
            std::wstring line = L"  " + s.name;
            line.resize(std::max<size_t>(line.size() + 1, 44), L' ');
            line += L"crc32 " + Hex32(s.crc) + L"  ";
            line += s.changed ? L"delta " + Bytes(s.deltaSize) : L"unchanged";
            PrintOut(line);
        }
        PrintOut(std::wstring(L"verification: ") + (verified_ ? L"passed" : L"not run"));
    }

    Options opt_;
    std::wstring error_;
    std::wstring work_, stage_, staging_;
    std::vector<TreeEntry> translatedEntries_;   // listed once, compared twice
    std::vector<ManagedSummary> managed_;
    size_t fileCount_ = 0;
    uint64_t fileBytes_ = 0;
    bool verified_ = false;
    ProgressClock clock_;
};

const WCHAR kUsage[] =
    L"usage: mkpackage --original DIR --translated DIR --out DIR [--version X.Y.Z] [--zip FILE] [--setup EXE]\n"
    L"                 [--decoder EXE] [--decoder-licence FILE] [--decoder-source FILE]\n"
    L"  --original    the Sibelius 6.2 installation as shipped\n"
    L"  --translated  the same installation as it should look translated\n"
    L"  --out         the package folder to create (absent or empty)\n"
    L"  --version     the translation's version, three numbers from 0 to 65535 (default: 1.0.0); a newer\n"
    L"                one replaces an older one installed\n"
    L"  --zip         also write the package as this zip archive (absent), its top folder named as --out\n"
    L"  --setup       the installer to ship, a 32-bit program (default: setup.exe beside mkpackage.exe)\n"
    L"  --decoder     the decoder to ship and encode with, a 32-bit program (default: xdelta3.exe beside\n"
    L"                mkpackage.exe)\n"
    L"  --decoder-licence, --decoder-source\n"
    L"                the decoder's licence and complete source to ship beside it (default: as the build\n"
    L"                leaves them beside mkpackage.exe)";

// The field an option sets, null for none of them.
std::wstring *OptionField(const std::wstring &option, Options *o)
{
    return option == L"--original"     ? &o->original
           : option == L"--translated" ? &o->translated
           : option == L"--out"        ? &o->out
           : option == L"--setup"      ? &o->setup
           : option == L"--decoder"    ? &o->decoder
                                       : PublicationField(option, &o->publication);
}

enum class Parsed { Ok, Help, Usage, Failed };

const WCHAR kVersionOption[] = L"--version";

// Whether `arg` names an option, one that takes a value.
bool IsOption(const std::wstring &arg, Options *o)
{
    return arg == kVersionOption || OptionField(arg, o);
}

// Asking for the usage, as Windows programs and GNU tools are asked.
bool AsksForHelp(const std::wstring &arg)
{
    return arg == L"--help" || arg == L"/?";
}

// Paths are made absolute as they are read; one that cannot be is an error
// named in `error`. A usage error names the argument at fault in `error`,
// left empty when no argument was given at all.
Parsed ParseOptions(int argc, WCHAR **argv, Options *o, std::wstring *error)
{
    std::wstring self = ModulePath();
    std::wstring dir = self.substr(0, self.find_last_of(L'\\'));
    // The build puts them beside mkpackage.exe under their names in the package.
    o->setup = PackagePath(kSetupFormat, dir);
    o->decoder = PackagePath(kDecoderFormat, dir);
    SetPublicationDefaults(dir, &o->publication);
    if (argc <= 1)
        return Parsed::Usage;
    for (int i = 1; i < argc; i++) {
        if (AsksForHelp(argv[i]))
            return Parsed::Help;
    }
    for (int i = 1; i < argc; i++) {
        std::wstring arg = argv[i];
        if (!IsOption(arg, o)) {
            *error = (arg[0] == L'-' ? L"unknown option \"" : L"unexpected argument \"") + arg + L"\"";
            return Parsed::Usage;
        }
        // An option where the value should be means the value was left out.
        if (i + 1 >= argc || IsOption(argv[i + 1], o)) {
            *error = L"option \"" + arg + L"\" needs a value";
            return Parsed::Usage;
        }
        const std::wstring value = argv[++i];
        if (arg == kVersionOption) {
            if (!ParseVersion(value.c_str(), value.size(), &o->version)) {
                *error = L"option \"" + arg + L"\" needs three numbers from 0 to 65535, as 1.2.3, not \"" + value +
                         L"\"";
                return Parsed::Usage;
            }
            o->versionGiven = true;
            continue;
        }
        if (!FullPath(value, OptionField(arg, o))) {
            *error = WithSystemError(L"cannot resolve the path " + std::wstring(argv[i]));
            return Parsed::Failed;
        }
    }
    for (const WCHAR *required : {L"--original", L"--translated", L"--out"}) {
        if (OptionField(required, o)->empty()) {
            *error = L"option \"" + std::wstring(required) + L"\" is missing";
            return Parsed::Usage;
        }
    }
    return Parsed::Ok;
}

} // namespace

int wmain(int argc, WCHAR **argv)
{
    Options options;
    std::wstring error;
    switch (ParseOptions(argc, argv, &options, &error)) {
    case Parsed::Help:
        PrintOut(kUsage);
        return 0;
    case Parsed::Usage:
        if (!error.empty())
            PrintErr(L"mkpackage: " + error);
        PrintErr(kUsage);
        return 2;
    case Parsed::Failed:
        PrintErr(L"mkpackage: error: " + error);
        return 1;
    case Parsed::Ok:
        break;
    }
    Builder builder(options);
    if (!builder.Run()) {
        PrintErr(L"mkpackage: error: " + builder.Error());
        return 1;
    }
    return 0;
}
