// The start-up checks on a synthetic installation sized like the real one,
// against plain reading of the same managed files.
#include "bench_util.h"
#include "common/product.h"
#include "common/progress_log.h"
#include "checks/integrity.h"
#include "checks/marker.h"
#include "checks/package.h"
#include "checks/target.h"
#include "common/handles.h"
#include "common/state.h"
#include "installations.h"
#include "programs.h"
#include "temp_dir.h"
#include "target_registry.h"
#include "text.h"

static void ReadPlainly(const std::wstring &path)
{
    ObjectHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    static std::vector<char> buf(64 * 1024);
    DWORD got;
    while (ReadFile(file.Get(), buf.data(), (DWORD)buf.size(), &got, nullptr) && got > 0) {
    }
}

int wmain(int argc, WCHAR **argv)
{
    BenchConfig cfg = ParseBenchArgs(argc, argv);
    TempDir work;
    std::wstring target = work / L"Sibelius 6", package = work / L"package";
    // The checks read the managed files only. This program carries the version
    // resource 6.2.0.88 itself.
    const FileTree managed =
        ManagedFilesAsShipped(ReadBytesOrEmpty(ModulePath()), cfg.quick ? QuickSize() : FullSize());
    if (!work.IsValid() || !WriteTree(target, managed) || !WriteTree(package, ChecksumFiles(managed)) ||
        !SetTargetRegistry(target) || !SetSetupDir(package.c_str())) {
        printf("cannot build and register the synthetic target\n");
        return 1;
    }
    // A whole package: start-up looks for the decoder but does not run it.
    if (!MakeFolders(package + L"\\files") || !WriteBytes(package + L"\\xdelta3.exe", "decoder")) {
        printf("cannot build the package\n");
        return 1;
    }
    uint64_t total = 0;
    for (const auto &entry : managed)
        total += entry.second.size();

    for (const WCHAR *const *name = ManagedFiles; *name; name++)   // into the page cache
        ReadPlainly(Join(target, *name));

    bool passed = true;
    std::vector<Timing> rows;
    rows.push_back(Measure("plain ReadFile of the 12 managed files (floor)", cfg.repetitions, nullptr, [&] {
        for (const WCHAR *const *name = ManagedFiles; *name; name++)
            ReadPlainly(Join(target, *name));
    }));
    rows.push_back(Measure("start-up checks", cfg.repetitions, nullptr, [&] {
        passed = LocateTarget() && CheckTargetVersion() && CheckNotInstalled() && CheckIntegrity() && passed;
    }));
    // Where the time goes, check by check.
    rows.push_back(Measure("  LocateTarget", cfg.repetitions, nullptr, [&] { LocateTarget(); }));
    rows.push_back(Measure("  CheckTargetVersion", cfg.repetitions, nullptr, [&] { CheckTargetVersion(); }));
    rows.push_back(Measure("  CheckNotInstalled", cfg.repetitions, nullptr, [&] { CheckNotInstalled(); }));
    rows.push_back(Measure("  CheckIntegrity", cfg.repetitions, nullptr, [&] { CheckIntegrity(); }));
    rows.push_back(Measure("  FileCrc32 of the 12 files alone", cfg.repetitions, nullptr, [&] {
        for (const WCHAR *const *name = ManagedFiles; *name; name++) {
            uint32_t crc;
            FileCrc32(Join(target, *name).c_str(), &crc);
        }
    }));
    DeleteTargetRegistry();

    printf("Start-up checks on a synthetic installation, %.1f MB of managed files (%d repetitions)\n",
           total / 1e6, cfg.repetitions);
    PrintTimings("Timings", rows, double(total));
    printf("\nRatios (minimum times)\n");
    PrintRatio("start-up checks / plain reading", rows[1].Min() / rows[0].Min(), "<=", 2.0);
    if (!passed) {
        printf("the checks failed:\n");
        fputs(Utf8(LogText()).c_str(), stdout);
        return 1;
    }
    return 0;
}
