// mkpackage: builds the installer's package from a Sibelius 6.2 installation
// as shipped and the same installation as it should look once translated.
//
//   mkpackage --original DIR --translated DIR --out DIR [--zip FILE] [--setup EXE] [--decoder EXE]
//             [--decoder-licence FILE] [--decoder-source FILE]
//
// The package is assembled in a folder beside the output and moved into place
// only after the installer's own code has turned a copy of the original into
// the translated installation, byte for byte.
#include <windows.h>
#include <stdint.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "common/progress_log.h"
#include "checks/integrity.h"
#include "checks/package.h"
#include "checks/target.h"
#include "common/state.h"
#include "install/install.h"
#include "checks/marker.h"
#include "install/tree.h"
#include "programs.h"
#include "publish.h"
#include "tree_walk.h"

using namespace files;

namespace {

struct Failure {
    std::wstring message;
};

[[noreturn]] void Fail(const std::wstring &message)
{
    throw Failure{message};
}

void Print(const std::wstring &text)
{
    std::string utf8 = ToUtf8(text + L"\n");
    fwrite(utf8.data(), 1, utf8.size(), stdout);
    fflush(stdout);
}

std::wstring FullPath(const std::wstring &path)
{
    WCHAR buf[4096];
    DWORD n = GetFullPathNameW(path.c_str(), 4096, buf, nullptr);
    if (n == 0 || n >= 4096)
        Fail(L"cannot resolve the path " + path);
    std::wstring full(buf);
    while (full.size() > 3 && full.back() == L'\\')
        full.pop_back();
    return full;
}

std::wstring Join(const std::wstring &dir, const std::wstring &rel)
{
    return rel.empty() ? dir : dir + L"\\" + rel;
}

std::wstring Hex32(uint32_t value)
{
    WCHAR buf[16];
    _snwprintf(buf, 16, L"%08lx", static_cast<unsigned long>(value));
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

void RequireReadableFolder(const std::wstring &path, const wchar_t *what)
{
    if (!IsFolder(path))
        Fail(std::wstring(what) + L" folder not found: " + path);
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE)
        Fail(std::wstring(what) + L" folder cannot be read: " + path);
    FindClose(find);
}

// Runs the decoder's encoder: a delta that turns `from` into `to`.
uint64_t EncodeDelta(const std::wstring &decoder, const std::wstring &from, const std::wstring &to,
                     const std::wstring &delta)
{
    DWORD code = 1;
    std::string said;
    if (!RunProgram(decoder, L"-e -f -S djw -B 67108864 -s \"" + from + L"\" \"" + to + L"\" \"" + delta + L"\"",
                    &code, &said))
        Fail(L"cannot run " + decoder);
    if (code != 0)
        Fail(L"the encoder failed (exit code " + std::to_wstring(code) + L") on " + to + L":\n" +
             FromUtf8(said));
    return FileSize(delta);
}

// The installer's steps report into its progress log; show what a failing one said.
std::wstring LogSince(size_t start)
{
    std::wstring text = LogText();
    return start < text.size() ? text.substr(start) : std::wstring();
}

struct Options {
    std::wstring original, translated, out, setup, decoder;
    Publication publication;
};

struct ManagedSummary {
    std::wstring name;
    uint32_t crc;
    bool changed;
    uint64_t deltaSize;
};

class Builder {
public:
    explicit Builder(const Options &o) : opt_(o) {}

    void Run()
    {
        CheckInputs();
        WorkFolder work;
        work_ = work.Path();
        staging_ = opt_.out + L".partial-" + std::to_wstring(GetCurrentProcessId());
        RemoveTree(staging_);
        try {
            Stage();
            CollectFiles();
            MakePatches();
            CopyPrograms();
            Verify();
            Publish();
        } catch (...) {
            RemoveTree(staging_);
            throw;
        }
        PrintSummary();
    }

private:
    void CheckInputs()
    {
        RequireReadableFolder(opt_.original, L"original");
        RequireReadableFolder(opt_.translated, L"translated");
        for (const std::wstring *input : {&opt_.original, &opt_.translated})
            if (IsInside(opt_.out, *input) || IsInside(*input, opt_.out))
                Fail(L"the output folder must lie outside the input folders: " + opt_.out);
        if (PathPresent(opt_.out)) {
            if (!IsFolder(opt_.out))
                Fail(L"the output exists and is not a folder: " + opt_.out);
            if (!ListTree(opt_.out).empty())
                Fail(L"the output folder exists and is not empty: " + opt_.out);
        } else {
            std::wstring parent = opt_.out.substr(0, opt_.out.find_last_of(L'\\'));
            if (!IsFolder(parent))
                Fail(L"the output folder's parent does not exist: " + parent);
        }

        std::wstring exe = Join(opt_.original, L"Sibelius.exe");
        unsigned version[4];
        if (!IsFile(exe))
            Fail(L"the original has no Sibelius.exe: " + exe);
        if (!ReadFileVersion(exe.c_str(), version))
            Fail(L"cannot read the file version of " + exe);
        if (!IsTargetVersion(version))
            Fail(L"the original's Sibelius.exe is version " + std::to_wstring(version[0]) + L"." +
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
            Fail(L"managed files are missing:" + missing);

        for (const std::wstring *program : {&opt_.setup, &opt_.decoder})
            if (!IsFile(*program))
                Fail(L"program not found: " + *program);

        std::wstring message;
        for (const std::wstring *folder : {&opt_.original, &opt_.translated, &opt_.out})
            if (!opt_.publication.zip.empty() && IsInside(opt_.publication.zip, *folder))
                Fail(L"the zip archive must lie outside the input and output folders: " + opt_.publication.zip);
        if (!CheckPublication(opt_.publication, &message))
            Fail(message);
    }

    // The original as the installer leaves it just before patching: the
    // Spanish folder rebuilt from the English one with its plug-ins emptied.
    void Stage()
    {
        stage_ = work_ + L"\\stage";
        Print(L"Copying the original to a work folder...");
        if (!CopyTree(opt_.original.c_str(), stage_.c_str()))
            Fail(L"cannot copy the original to " + stage_);
        std::wstring spanish = Join(stage_, kSpanishFolder);
        if (!IsFolder(spanish) || !ClearTree(spanish.c_str(), false) ||
            !RebuildLanguageFolder(Join(stage_, kEnglishFolder).c_str(), spanish.c_str()))
            Fail(L"the installer cannot prepare the original's language folder (is "
                 L"Resources\\es.lproj there, and Resources\\en.lproj\\Plugins?)");
    }

    void CollectFiles()
    {
        Print(L"Comparing the translated installation with the original...");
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
            Fail(L"the translated installation lacks these, which the installation would leave in place:" + list);
        }
        std::wstring files = staging_ + L"\\files";
        if (!MakeFolders(files))
            Fail(L"cannot create " + files);
        translatedEntries_ = ListTree(opt_.translated);
        for (const TreeEntry &e : translatedEntries_) {
            Progress(++seen);
            std::wstring from = Join(opt_.translated, e.rel), at = Join(stage_, e.rel), to = Join(files, e.rel);
            if (e.folder) {
                if (!IsFolder(at) && !MakeFolders(to))
                    Fail(L"cannot create " + to);
                continue;
            }
            if (IsManaged(e.rel) || SameContent(from, at))
                continue;
            if (!CopyWithFolders(from, to))
                Fail(L"cannot copy " + from);
            fileCount_++;
            fileBytes_ += FileSize(from);
        }
    }

    void MakePatches()
    {
        Print(L"Making checksums and deltas...");
        for (const WCHAR *const *name = ManagedFiles; *name; name++) {
            ManagedSummary s{*name, 0, false, 0};
            std::wstring original = Join(opt_.original, *name), translated = Join(opt_.translated, *name);
            std::wstring atPatchTime = Join(stage_, *name), base = staging_ + L"\\patches\\" + *name;
            std::wstring folder = base.substr(0, base.find_last_of(L'\\'));
            if (!MakeFolders(folder))
                Fail(L"cannot create " + folder);
            if (!FileCrc32(original.c_str(), &s.crc))
                Fail(L"cannot read " + original);
            if (!WriteWholeFile(base + L".crc32", Le32Bytes(s.crc)))
                Fail(L"cannot write " + base + L".crc32");
            if (!SameContent(translated, atPatchTime)) {
                s.changed = true;
                s.deltaSize = EncodeDelta(opt_.decoder, atPatchTime, translated, base + L".xdelta");
            }
            managed_.push_back(s);
        }
    }

    void CopyPrograms()
    {
        if (!CopyFileW(opt_.setup.c_str(), (staging_ + L"\\setup.exe").c_str(), FALSE) ||
            !CopyFileW(opt_.decoder.c_str(), (staging_ + L"\\xdelta3.exe").c_str(), FALSE))
            Fail(L"cannot copy setup.exe and xdelta3.exe into the package");
        std::wstring message;
        if (!AddPublicationFiles(opt_.publication, staging_, &message))
            Fail(message);
    }

    // Installs the new package on a fresh copy of the original with the
    // installer's own code, then compares the result with the translation.
    void Verify()
    {
        Print(L"Verifying: installing the package on a copy of the original...");
        std::wstring target = work_ + L"\\verify-target", package = work_ + L"\\verify-package";
        if (!CopyTree(opt_.original.c_str(), target.c_str()) || !CopyTree(staging_.c_str(), package.c_str()))
            Fail(L"cannot copy the original and the package for the verification");
        if (!SetTargetDir(target.c_str()) || !SetSetupDir(package.c_str()))
            Fail(L"the work folder's path is too long: " + work_);
        size_t mark = wcslen(LogText());
        if (RunInstall() != InstallResult::Installed)
            Fail(L"verification failed: the installation did not complete:\n" + LogSince(mark));
        // The marker is the installer's own, not part of the translation.
        DeleteFileW(Join(target, kInstallMarkerName).c_str());

        std::wstring problems;
        for (const TreeEntry &e : translatedEntries_) {
            std::wstring got = Join(target, e.rel);
            if (e.folder ? !IsFolder(got) : !SameContent(Join(opt_.translated, e.rel), got))
                problems += (PathPresent(got) ? L"\n  differs: " : L"\n  missing: ") + e.rel;
        }
        for (const TreeEntry &e : ListTree(target))
            if (!PathPresent(Join(opt_.translated, e.rel)))
                problems += L"\n  not in the translation: " + e.rel;
        if (!problems.empty())
            Fail(L"verification failed: the installed copy differs from the translation:" + problems);
        verified_ = true;
    }

    void Publish()
    {
        std::wstring message;
        if (!PublishPackage(opt_.publication, staging_, opt_.out, &message))
            Fail(message);
    }

    void Progress(size_t seen)
    {
        if (seen % 1000 == 0)
            Print(L"  " + std::to_wstring(seen) + L" entries...");
    }

    void PrintSummary()
    {
        Print(L"");
        Print(L"Package: " + opt_.out);
        if (!opt_.publication.zip.empty())
            Print(L"Archive: " + opt_.publication.zip);
        Print(L"files:   " + std::to_wstring(fileCount_) + L" files, " + std::to_wstring(fileBytes_) + L" bytes");
        Print(L"managed files:");
        for (const ManagedSummary &s : managed_) {
            std::wstring line = L"  " + s.name;
            line.resize(std::max<size_t>(line.size() + 1, 44), L' ');
            line += L"crc32 " + Hex32(s.crc) + L"  ";
            line += s.changed ? L"delta " + std::to_wstring(s.deltaSize) + L" bytes" : L"unchanged";
            Print(line);
        }
        Print(std::wstring(L"verification: ") + (verified_ ? L"passed" : L"not run"));
    }

    Options opt_;
    std::wstring work_, stage_, staging_;
    std::vector<TreeEntry> translatedEntries_;   // listed once, compared twice
    std::vector<ManagedSummary> managed_;
    size_t fileCount_ = 0;
    uint64_t fileBytes_ = 0;
    bool verified_ = false;
};

const char kUsage[] =
    "usage: mkpackage --original DIR --translated DIR --out DIR [--zip FILE] [--setup EXE] [--decoder EXE]\n"
    "                 [--decoder-licence FILE] [--decoder-source FILE]\n"
    "  --original    the Sibelius 6.2 installation as shipped\n"
    "  --translated  the same installation as it should look translated\n"
    "  --out         the package folder to create (absent or empty)\n"
    "  --zip         also write the package as this zip archive (absent), its top folder named as --out\n"
    "  --setup       the installer to ship (default: setup.exe beside mkpackage.exe)\n"
    "  --decoder     the decoder to ship and encode with (default: xdelta3.exe beside mkpackage.exe)\n"
    "  --decoder-licence, --decoder-source\n"
    "                the decoder's licence and complete source to ship beside it (default: as the build\n"
    "                leaves them beside mkpackage.exe)\n";

bool ParseOptions(int argc, wchar_t **argv, Options *o)
{
    std::wstring self = ModulePath();
    std::wstring dir = self.substr(0, self.find_last_of(L'\\'));
    o->setup = dir + L"\\setup.exe";
    o->decoder = dir + L"\\xdelta3.exe";
    SetPublicationDefaults(dir, &o->publication);
    for (int i = 1; i < argc; i++) {
        std::wstring arg = argv[i];
        if (i + 1 >= argc)
            return false;
        std::wstring value = FullPath(argv[++i]);
        if (arg == L"--original")
            o->original = value;
        else if (arg == L"--translated")
            o->translated = value;
        else if (arg == L"--out")
            o->out = value;
        else if (arg == L"--setup")
            o->setup = value;
        else if (arg == L"--decoder")
            o->decoder = value;
        else if (!TakePublicationOption(arg, value, &o->publication))
            return false;
    }
    return !o->original.empty() && !o->translated.empty() && !o->out.empty();
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    try {
        Options options;
        if (!ParseOptions(argc, argv, &options)) {
            fputs(kUsage, stderr);
            return 2;
        }
        Builder(options).Run();
        return 0;
    } catch (const Failure &f) {
        fflush(stdout);
        std::string utf8 = ToUtf8(L"mkpackage: error: " + f.message + L"\n");
        fwrite(utf8.data(), 1, utf8.size(), stderr);
        return 1;
    }
}
