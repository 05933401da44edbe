// Timing and table printing shared by the benchmark programs. Every figure is
// measured side by side with its floor in the same run: only ratios matter.
#pragma once
#include <windows.h>
#include <algorithm>
#include <functional>
#include <stdio.h>
#include <string>
#include <vector>
#include "installations.h"
#include "install/decoder.h"
#include "programs.h"

struct BenchConfig {
    bool quick = false;     // small sizes, one repetition: keeps the programs from rotting in CI
    int repetitions = 5;
};

inline BenchConfig ParseBenchArgs(int argc, WCHAR **argv)
{
    BenchConfig c;
    for (int i = 1; i < argc; i++)
        if (wcscmp(argv[i], L"--quick") == 0)
            c.quick = true;
    if (c.quick)
        c.repetitions = 1;
    return c;
}

// A synthetic installation sized like the real one: the largest managed file
// is Sibelius.exe at about 40 MB, and each language folder holds about 150 MB
// in some 2,000 files. The sizes go in the order of InstallationSize's fields.
inline InstallationSize FullSize()
{
    return {40ull << 20, 10ull << 20, 8ull << 20, 2ull << 20, 2000, 150ull << 20, 40};
}

// The same shape, small enough for every test run.
inline InstallationSize QuickSize()
{
    return {2ull << 20, 1ull << 20, 512ull << 10, 128ull << 10, 150, 8ull << 20, 10};
}

inline double Seconds()
{
    static LARGE_INTEGER freq = [] { LARGE_INTEGER f; QueryPerformanceFrequency(&f); return f; }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) / double(freq.QuadPart);
}

struct Timing {
    std::string name;
    std::vector<double> runs;
    double Min() const { return *std::min_element(runs.begin(), runs.end()); }
    double Median() const
    {
        std::vector<double> s = runs;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
};

// Runs `prepare` (not timed) and `body` (timed) `reps` times.
inline Timing Measure(const std::string &name, int reps, const std::function<void()> &prepare,
                      const std::function<void()> &body)
{
    Timing t{name, {}};
    for (int i = 0; i < reps; i++) {
        if (prepare)
            prepare();
        double start = Seconds();
        body();
        t.runs.push_back(Seconds() - start);
    }
    return t;
}

// Measures two things in turn, one of each per repetition, so that a machine
// that grows busier or quieter meanwhile weighs on both alike.
inline std::pair<Timing, Timing> MeasureInTurn(int reps, const std::string &nameA,
                                               const std::function<void()> &prepareA,
                                               const std::function<void()> &bodyA, const std::string &nameB,
                                               const std::function<void()> &prepareB,
                                               const std::function<void()> &bodyB)
{
    std::pair<Timing, Timing> t{{nameA, {}}, {nameB, {}}};
    for (int i = 0; i < reps; i++) {
        t.first.runs.push_back(Measure(nameA, 1, prepareA, bodyA).runs[0]);
        t.second.runs.push_back(Measure(nameB, 1, prepareB, bodyB).runs[0]);
    }
    return t;
}

// The median of the ratios of the runs measured in turn.
inline double MedianRatio(const Timing &a, const Timing &b)
{
    Timing ratios{"", {}};
    for (size_t i = 0; i < a.runs.size() && i < b.runs.size(); i++)
        ratios.runs.push_back(a.runs[i] / b.runs[i]);
    return ratios.Median();
}

inline void PrintTimings(const char *title, const std::vector<Timing> &rows, double bytes = 0)
{
    printf("\n%s\n", title);
    printf("  %-44s %10s %10s %12s\n", "", "min s", "median s", bytes ? "MB/s (min)" : "");
    for (const Timing &t : rows) {
        if (bytes)
            printf("  %-44s %10.4f %10.4f %12.0f\n", t.name.c_str(), t.Min(), t.Median(), bytes / t.Min() / 1e6);
        else
            printf("  %-44s %10.4f %10.4f\n", t.name.c_str(), t.Min(), t.Median());
    }
}

// A ratio of two timings' minimums, with the target it is held against.
inline bool PrintRatio(const char *what, double value, const char *op, double target)
{
    bool ok = (op[0] == '<') ? value <= target : value >= target;
    printf("  %-60s %6.2f   target %s %.2f  %s\n", what, value, op, target, ok ? "met" : "NOT MET");
    return ok;
}

// A decode of one managed file: the file it is rebuilt from, its delta, and
// where the result goes.
struct Decode {
    std::wstring source, delta, output;
};

// Runs the decodes, `parallel` at a time, each started with `flags`.
inline void RunDecodes(const std::wstring &decoder, const std::vector<Decode> &decodes, int parallel, DWORD flags)
{
    std::vector<ObjectHandle> running;
    DWORD code;
    for (const Decode &d : decodes) {
        if ((int)running.size() == parallel) {
            WaitProgram(running.front(), &code);
            running.erase(running.begin());
        }
        running.push_back(StartProgram(
            decoder, L"-d -s \"" + d.source + L"\" \"" + d.delta + L"\" \"" + d.output + L"\"", nullptr, flags));
    }
    for (const ObjectHandle &p : running)
        WaitProgram(p, &code);
}

// Writes a synthetic target of `size`, made around `program` (a benchmark
// that carries Sibelius.exe's version resource), to `target`, and a package
// for it to `package`: files added to the Spanish folder, and a delta for
// each managed file, made against the file that is there when patching
// begins, which changes some bytes in every 97th block of 4 KiB, as a
// translation changes resources. `decodes` gets those decodes from the
// target as written, without outputs. Says why when it cannot.
inline bool BuildBenchInstallation(const InstallationSize &size, const std::wstring &program,
                                   const std::wstring &decoder, const std::wstring &target,
                                   const std::wstring &package, std::vector<Decode> *decodes)
{
    const FileTree shipped = SibeliusAsShipped(ReadBytesOrEmpty(program), size);
    if (!WriteTree(target, shipped)) {
        printf("cannot build the synthetic target\n");
        return false;
    }
    FileTree added;
    for (int i = 0; i < 100; i++)
        added[kSpanish + L"Folder" + std::to_wstring(i % 20) + L"\\item" + std::to_wstring(i + size.pluginFiles) +
              L".dat"] = Noise(size.languageBytes / std::max(1, size.languageFiles), 900000 + i);
    FileTree packageTree = InFilesFolder(added);
    const FileTree prepared = Prepared(shipped);
    std::string said;
    const std::wstring programDir = program.substr(0, program.find_last_of(L'\\'));
    bool built = AddPrograms(&packageTree, PackagePath(kSetupFormat, programDir), decoder);
    for (const WCHAR *const *name = ManagedFiles; *name && built; name++) {
        const std::string &atPatchTime = prepared.at(*name);
        built = AddDelta(&packageTree, decoder, *name, atPatchTime, TranslateInPlace(atPatchTime, 97), &said);
        decodes->push_back({Join(target, SourceAtPatchTime(*name)), PackagePath(kDeltaFormat, package, *name), L""});
    }
    if (!built || !WriteTree(package, packageTree)) {
        printf("cannot build the package:\n%s\n", said.c_str());
        return false;
    }
    return true;
}
