// The installation on a synthetic target sized like the real one, against its
// floor measured in the same run: the same deletions and copies done by bare
// loops over precomputed lists, plus the same decodes with the same parallelism.
#include "bench_util.h"
#include "common/flush_queue.h"
#include "common/progress_log.h"
#include "checks/package.h"
#include "common/state.h"
#include "install/install.h"
#include "install/tree.h"
#include "installations.h"
#include "programs.h"
#include "temp_dir.h"
#include "text.h"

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
    // The time the step `header` took, and the time from its end to the
    // last refresh; zero when the log never showed it.
    double StepTime(const WCHAR *header) const
    {
        size_t i = MarkOf(header);
        return i + 1 < marks.size() ? marks[i + 1].second - marks[i].second : 0;
    }
    double AfterStep(const WCHAR *header) const
    {
        size_t i = MarkOf(header);
        return i + 1 < marks.size() ? marks.back().second - marks[i + 1].second : 0;
    }

private:
    // The refresh that began the step `header`, or the count of marks.
    size_t MarkOf(const WCHAR *header) const
    {
        size_t len = wcslen(header);
        for (size_t i = 0; i < marks.size(); i++) {
            const std::wstring &t = marks[i].first;
            if (t.size() >= len && t.compare(t.size() - len, std::wstring::npos, header) == 0)
                return i;
        }
        return marks.size();
    }
};

} // namespace

int wmain(int argc, WCHAR **argv)
{
    BenchConfig cfg = ParseBenchArgs(argc, argv);
    if (!cfg.quick)
        cfg.repetitions = 5;
    InstallationSize size = cfg.quick ? QuickSize() : FullSize();
    std::wstring self = ModulePath(), decoder = PackagePath(kDecoderFormat, Dir(self));
    if (!IsFile(decoder)) {
        printf("xdelta3.exe not found beside the benchmark\n");
        return 1;
    }
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    int parallel = (int)std::max<DWORD>(1, si.dwNumberOfProcessors);

    TempDir work;
    const std::wstring baseTarget = work / L"base-target", basePackage = work / L"base-package";
    const std::wstring target = work / L"target", package = work / L"package";
    printf("Building the synthetic target and package...\n");
    fflush(stdout);
    std::vector<Decode> decodes;
    if (!work.IsValid() || !BuildBenchInstallation(size, self, decoder, baseTarget, basePackage, &decodes))
        return 1;
    for (size_t i = 0; i < decodes.size(); i++)
        decodes[i].output = work / (L"decoded\\" + std::to_wstring(i));
    if (!MakeFolders(work / L"decoded")) {
        printf("cannot make a folder for the decodes\n");
        return 1;
    }

    // Precomputed lists for the floor.
    std::vector<TreeEntry> esEntries = ListTree(Join(baseTarget, kSpanishFolder));
    std::vector<TreeEntry> enEntries = ListTree(Join(baseTarget, kEnglishFolder));
    std::vector<TreeEntry> packageEntries = ListTree(PackagePath(kFilesFolderFormat, basePackage));
    uint64_t entries = esEntries.size() + enEntries.size() + packageEntries.size();

    auto freshCopies = [&] {
        RemoveTree(target);
        RemoveTree(package);
        CopyTree(baseTarget.c_str(), target.c_str());
        CopyTree(basePackage.c_str(), package.c_str());
        // On disk before the clock starts, so that neither measurement pays
        // for writing the copies.
        FlushQueue flush;
        FlushTree(target.c_str(), flush);
        FlushTree(package.c_str(), flush);
        flush.Finish();
    };

    bool installed = true;
    std::wstring failedLog;   // the first failed run's
    StepClock clock;
    std::vector<double> prepareTimes, copyTimes, patchTimes, commitTimes;
    std::vector<Timing> rows;
    auto runInstall = [&] {
        if (RunInstall() != InstallResult::Installed && installed) {
            installed = false;
            failedLog = LogText();
        }
        DetachLogViews();
        prepareTimes.push_back(clock.StepTime(L"Подготавливаю установку русского перевода..."));
        copyTimes.push_back(clock.StepTime(L"Копирую файлы..."));
        patchTimes.push_back(clock.StepTime(L"Изменяю файлы ресурсов..."));
        commitTimes.push_back(clock.AfterStep(L"Изменяю файлы ресурсов..."));
    };
    auto floor = [&] {
        const std::wstring es = Join(target, kSpanishFolder), en = Join(target, kEnglishFolder);
        const std::wstring plugins = std::wstring(kPluginsFolder) + L"\\";
        const std::wstring files = PackagePath(kFilesFolderFormat, package);
        for (auto it = esEntries.rbegin(); it != esEntries.rend(); ++it)
            it->folder ? RemoveDirectoryW(Join(es, it->rel).c_str()) : DeleteFileW(Join(es, it->rel).c_str());
        RemoveDirectoryW(es.c_str());
        CreateDirectoryW(es.c_str(), nullptr);
        for (const TreeEntry &e : enEntries)
            e.folder ? CreateDirectoryW(Join(es, e.rel).c_str(), nullptr)
                     : CopyFileW(Join(en, e.rel).c_str(), Join(es, e.rel).c_str(), FALSE);
        for (auto it = enEntries.rbegin(); it != enEntries.rend(); ++it)
            if (it->rel.rfind(plugins, 0) == 0)
                it->folder ? RemoveDirectoryW(Join(es, it->rel).c_str()) : DeleteFileW(Join(es, it->rel).c_str());
        for (const TreeEntry &e : packageEntries)
            e.folder ? CreateDirectoryW(Join(target, e.rel).c_str(), nullptr)
                     : CopyFileW(Join(files, e.rel).c_str(), Join(target, e.rel).c_str(), FALSE);
        std::vector<Decode> moved;
        for (const WCHAR *const *name = ManagedFiles; *name; name++) {
            std::wstring slot = PackagePath(kSlotFormat, package, *name), at = Join(target, *name);
            MoveFileW(at.c_str(), slot.c_str());
            moved.push_back({slot, PackagePath(kDeltaFormat, package, *name), at});
        }
        RunDecodes(PackagePath(kDecoderFormat, package), moved, parallel, kDecoderFlags);
    };
    auto freshInstall = [&] {
        freshCopies();
        SetTargetDir(target.c_str());
        SetSetupDir(package.c_str());
        ResetLogForTesting();
        clock.marks.clear();
        AttachLogView(&clock);
    };
    std::pair<Timing, Timing> install = MeasureInTurn(cfg.repetitions, "RunInstall", freshInstall, runInstall,
                                                      "floor: bare delete/copy loops + decodes", freshCopies, floor);
    if (!installed) {
        printf("the installation failed:\n%s\n", Utf8(failedLog).c_str());
        return 1;
    }
    rows.push_back(install.first);
    rows.push_back(Timing{"  of which the patching step", patchTimes});
    rows.push_back(Timing{"  of which preparing the language folder", prepareTimes});
    rows.push_back(Timing{"  of which copying the package's files", copyTimes});
    rows.push_back(Timing{"  of which the commit and clean-up", commitTimes});
    rows.push_back(install.second);

    auto clearDecoded = [&] {
        for (const Decode &d : decodes)
            DeleteFileW(d.output.c_str());
    };
    rows.push_back(Measure("12 decodes, one after another", cfg.repetitions, clearDecoded,
                           [&] { RunDecodes(decoder, decodes, 1, kDecoderFlags); }));
    rows.push_back(Measure("12 decodes, " + std::to_string(parallel) + " at a time", cfg.repetitions, clearDecoded,
                           [&] { RunDecodes(decoder, decodes, parallel, kDecoderFlags); }));
    // As the installer started them before they were detached: each with a
    // console of its own, which the system starts as a process beside it.
    rows.push_back(Measure("12 decodes, one after another, with consoles", cfg.repetitions, clearDecoded,
                           [&] { RunDecodes(decoder, decodes, 1, CREATE_NO_WINDOW); }));

    printf("Installation on a synthetic target: %llu tree entries, %.0f MB per language folder (%d repetitions)\n",
           (unsigned long long)entries, size.languageBytes / 1e6, cfg.repetitions);
    PrintTimings("Timings", rows);
    printf("\nRatios (minimum times)\n");
    PrintRatio("RunInstall / floor", rows[0].Min() / rows[5].Min(), "<=", 1.0);
    PrintRatio("RunInstall / floor, median of the runs in turn", MedianRatio(rows[0], rows[5]), "<=", 1.0);
    PrintRatio("patching step / decodes one after another", rows[1].Min() / rows[6].Min(), "<=", 0.7);
    PrintRatio("decodes in parallel / one after another", rows[7].Min() / rows[6].Min(), "<=", 0.7);
    PrintRatio("patching step / decodes one after another with consoles", rows[1].Min() / rows[8].Min(), "<=", 0.7);
    PrintRatio("detached decodes / with consoles, one after another", rows[6].Min() / rows[8].Min(), "<=", 1.0);
    return 0;
}
