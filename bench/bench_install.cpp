// The installation on a synthetic target sized like the real one, against its
// floor measured in the same run: the same deletions and copies done by bare
// loops over precomputed lists, plus the same decodes with the same parallelism.
#include "bench_util.h"
#include "synthetic_target.h"
#include "common/progress_log.h"
#include "checks/package.h"
#include "common/state.h"
#include "install/install.h"
#include "install/tree.h"
#include "programs.h"
#include "tree_walk.h"

using namespace files;

namespace {

std::wstring Dir(const std::wstring &path)
{
    return path.substr(0, path.find_last_of(L'\\'));
}

// Timestamps every refresh of the progress log, so the time of each
// installation step can be read off a whole RunInstall.
struct StepClock : LogView {
    std::vector<std::pair<std::wstring, double>> marks;
    void Show(const WCHAR *text) override { marks.push_back({text, Seconds()}); }
    double StepTime(const wchar_t *header) const
    {
        for (size_t i = 0; i + 1 < marks.size(); i++) {
            const std::wstring &t = marks[i].first;
            if (t.size() >= wcslen(header) && t.compare(t.size() - wcslen(header), std::wstring::npos, header) == 0)
                return marks[i + 1].second - marks[i].second;
        }
        return 0;
    }
};

// Writes `from` with every 97th 4 KiB block altered, as a translation alters resources.
bool WriteTranslated(const std::wstring &from, const std::wstring &to)
{
    std::string bytes;
    if (!ReadWholeFile(from, &bytes))
        return false;
    for (size_t block = 0; block * 4096 < bytes.size(); block += 97)
        for (size_t i = block * 4096; i < std::min(bytes.size(), block * 4096 + 300); i++)
            bytes[i] = char(bytes[i] ^ 0x55);
    bytes += "translated";
    return MakeFolders(Dir(to)) && WriteWholeFile(to, bytes);
}

struct Decode {
    std::wstring source, delta, output;
};

void RunDecodes(const std::wstring &decoder, const std::vector<Decode> &decodes, int parallel)
{
    std::vector<HANDLE> running;
    DWORD code;
    for (const Decode &d : decodes) {
        if ((int)running.size() == parallel) {
            WaitProgram(running.front(), &code);
            running.erase(running.begin());
        }
        running.push_back(StartProgram(decoder, L"-d -s \"" + d.source + L"\" \"" + d.delta + L"\" \"" + d.output + L"\""));
    }
    for (HANDLE p : running)
        WaitProgram(p, &code);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    BenchConfig cfg = ParseBenchArgs(argc, argv);
    if (!cfg.quick)
        cfg.repetitions = 3;
    TargetShape shape = cfg.quick ? QuickShape() : FullShape();
    std::wstring self = ModulePath(), decoder = Dir(self) + L"\\xdelta3.exe";
    if (!IsFile(decoder)) {
        printf("xdelta3.exe not found beside the benchmark\n");
        return 1;
    }
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    int parallel = (int)std::max<DWORD>(1, si.dwNumberOfProcessors);

    WorkFolder work;
    const std::wstring baseTarget = work.Path() + L"\\base-target", basePackage = work.Path() + L"\\base-package";
    const std::wstring target = work.Path() + L"\\target", package = work.Path() + L"\\package";
    printf("Building the synthetic target and package...\n");
    fflush(stdout);
    if (!BuildTarget(baseTarget, shape, self))
        return 1;

    // The package: a files tree and a delta for each managed file, made against
    // the file that is there when patching begins.
    for (int i = 0; i < 100; i++)
        WriteNoiseFile(basePackage + L"\\files\\Resources\\es.lproj\\Folder" + std::to_wstring(i % 20) + L"\\item" +
                           std::to_wstring(i + shape.pluginFiles) + L".dat",
                       shape.languageBytes / std::max(1, shape.languageFiles), 900000 + i);
    CopyWithFolders(decoder, basePackage + L"\\xdelta3.exe");
    std::vector<Decode> decodes;
    for (const WCHAR *const *name = ManagedFiles; *name; name++) {
        std::wstring rel = *name, atPatchTime = baseTarget + L"\\" + rel;
        if (rel.rfind(L"Resources\\es.lproj\\", 0) == 0)
            atPatchTime = baseTarget + L"\\Resources\\en.lproj\\" + rel.substr(19);
        std::wstring translated = work.Path() + L"\\translated\\" + rel;
        std::wstring delta = basePackage + L"\\patches\\" + rel + L".xdelta";
        DWORD code = 1;
        std::string said;
        if (!WriteTranslated(atPatchTime, translated) || !MakeFolders(Dir(delta)) ||
            !RunProgram(decoder, L"-e -f -S djw -s \"" + atPatchTime + L"\" \"" + translated + L"\" \"" + delta + L"\"",
                        &code, &said) || code != 0) {
            printf("cannot make the delta for %s\n", ToUtf8(rel).c_str());
            return 1;
        }
        decodes.push_back({atPatchTime, delta, work.Path() + L"\\decoded\\" + std::to_wstring(decodes.size())});
    }
    MakeFolders(work.Path() + L"\\decoded");

    // Precomputed lists for the floor.
    std::vector<TreeEntry> esEntries = ListTree(baseTarget + L"\\Resources\\es.lproj");
    std::vector<TreeEntry> enEntries = ListTree(baseTarget + L"\\Resources\\en.lproj");
    std::vector<TreeEntry> packageEntries = ListTree(basePackage + L"\\files");
    uint64_t entries = esEntries.size() + enEntries.size() + packageEntries.size();

    auto freshCopies = [&] {
        RemoveTree(target);
        RemoveTree(package);
        CopyTree(baseTarget.c_str(), target.c_str());
        CopyTree(basePackage.c_str(), package.c_str());
    };

    bool installed = true;
    StepClock clock;
    std::vector<double> patchTimes;
    std::vector<Timing> rows;
    rows.push_back(Measure("RunInstall", cfg.repetitions,
                           [&] {
                               freshCopies();
                               SetTargetDir(target.c_str());
                               SetSetupDir(package.c_str());
                               ResetLogForTesting();
                               clock.marks.clear();
                               AttachLogView(&clock);
                           },
                           [&] {
                               installed = RunInstall() == InstallResult::Installed && installed;
                               DetachLogViews();
                               patchTimes.push_back(clock.StepTime(L"Изменяю файлы ресурсов..."));
                           }));
    if (!installed) {
        printf("the installation failed:\n%s\n", ToUtf8(LogText()).c_str());
        return 1;
    }
    rows.push_back(Timing{"  of which the patching step", patchTimes});

    rows.push_back(Measure("floor: bare delete/copy loops + decodes", cfg.repetitions, freshCopies, [&] {
        std::wstring es = target + L"\\Resources\\es.lproj", en = target + L"\\Resources\\en.lproj";
        for (auto it = esEntries.rbegin(); it != esEntries.rend(); ++it)
            it->folder ? RemoveDirectoryW((es + L"\\" + it->rel).c_str()) : DeleteFileW((es + L"\\" + it->rel).c_str());
        RemoveDirectoryW(es.c_str());
        CreateDirectoryW(es.c_str(), nullptr);
        for (const TreeEntry &e : enEntries)
            e.folder ? CreateDirectoryW((es + L"\\" + e.rel).c_str(), nullptr)
                     : CopyFileW((en + L"\\" + e.rel).c_str(), (es + L"\\" + e.rel).c_str(), FALSE);
        for (auto it = enEntries.rbegin(); it != enEntries.rend(); ++it)
            if (it->rel.rfind(L"Plugins\\", 0) == 0)
                it->folder ? RemoveDirectoryW((es + L"\\" + it->rel).c_str()) : DeleteFileW((es + L"\\" + it->rel).c_str());
        for (const TreeEntry &e : packageEntries)
            e.folder ? CreateDirectoryW((target + L"\\" + e.rel).c_str(), nullptr)
                     : CopyFileW((package + L"\\files\\" + e.rel).c_str(), (target + L"\\" + e.rel).c_str(), FALSE);
        std::vector<Decode> moved;
        for (const WCHAR *const *name = ManagedFiles; *name; name++) {
            std::wstring slot = package + L"\\patches\\" + *name, at = target + L"\\" + *name;
            MoveFileW(at.c_str(), slot.c_str());
            moved.push_back({slot, slot + L".xdelta", at});
        }
        RunDecodes(package + L"\\xdelta3.exe", moved, parallel);
    }));

    auto clearDecoded = [&] {
        for (const Decode &d : decodes)
            DeleteFileW(d.output.c_str());
    };
    rows.push_back(Measure("12 decodes, one after another", cfg.repetitions, clearDecoded,
                           [&] { RunDecodes(decoder, decodes, 1); }));
    rows.push_back(Measure("12 decodes, " + std::to_string(parallel) + " at a time", cfg.repetitions, clearDecoded,
                           [&] { RunDecodes(decoder, decodes, parallel); }));

    printf("Installation on a synthetic target: %llu tree entries, %.0f MB per language folder (%d repetitions)\n",
           (unsigned long long)entries, shape.languageBytes / 1e6, cfg.repetitions);
    PrintTimings("Timings", rows);
    printf("\nRatios (minimum times)\n");
    PrintRatio("RunInstall / floor", rows[0].Min() / rows[2].Min(), "<=", 1.2);
    PrintRatio("patching step / decodes one after another", rows[1].Min() / rows[3].Min(), "<=", 0.7);
    PrintRatio("decodes in parallel / one after another", rows[4].Min() / rows[3].Min(), "<=", 0.7);
    return 0;
}
