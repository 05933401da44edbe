// The start-up checks on a synthetic installation sized like the real one,
// against plain reading of the same managed files.
#include "bench_util.h"
#include "synthetic_target.h"
#include "common/product.h"
#include "common/progress_log.h"
#include "checks/integrity.h"
#include "checks/marker.h"
#include "checks/package.h"
#include "checks/target.h"
#include "common/state.h"
#include "tree_walk.h"

using namespace files;

static void ReadPlainly(const std::wstring &path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    static std::vector<char> buf(64 * 1024);
    DWORD got;
    while (ReadFile(h, buf.data(), (DWORD)buf.size(), &got, nullptr) && got > 0) {
    }
    CloseHandle(h);
}

int wmain(int argc, wchar_t **argv)
{
    BenchConfig cfg = ParseBenchArgs(argc, argv);
    TargetShape shape = cfg.quick ? QuickShape() : FullShape();
    shape.languageFiles = 0;   // the checks read the managed files only
    shape.languageBytes = 0;
    WorkFolder work;
    std::wstring target = work.Path() + L"\\Sibelius 6", package = work.Path() + L"\\package";
    // This program carries the version resource 6.2.0.88 itself.
    if (!BuildTarget(target, shape, ModulePath())) {
        printf("cannot build the synthetic target\n");
        return 1;
    }
    // A whole package: start-up looks for the decoder but does not run it.
    if (!MakeFolders(package + L"\\files") || !WriteWholeFile(package + L"\\xdelta3.exe", "decoder")) {
        printf("cannot build the package\n");
        return 1;
    }
    uint64_t total = 0;
    for (const WCHAR *const *name = ManagedFiles; *name; name++) {
        std::wstring file = target + L"\\" + *name;
        uint32_t crc = 0;
        FileCrc32(file.c_str(), &crc);
        std::wstring sidecar = package + L"\\patches\\" + *name + L".crc32";
        MakeFolders(sidecar.substr(0, sidecar.find_last_of(L'\\')));
        WriteWholeFile(sidecar, Le32Bytes(crc));
        total += FileSize(file);
    }

    HKEY key;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTargetRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                    nullptr, &key, nullptr);
    RegSetValueExW(key, nullptr, 0, REG_SZ, (const BYTE *)target.c_str(), DWORD((target.size() + 1) * 2));
    RegCloseKey(key);
    if (!SetSetupDir(package.c_str()))
        return 1;

    for (const WCHAR *const *name = ManagedFiles; *name; name++)   // into the page cache
        ReadPlainly(target + L"\\" + *name);

    bool passed = true;
    std::vector<Timing> rows;
    rows.push_back(Measure("plain ReadFile of the 12 managed files (floor)", cfg.repetitions, nullptr, [&] {
        for (const WCHAR *const *name = ManagedFiles; *name; name++)
            ReadPlainly(target + L"\\" + *name);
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
            FileCrc32((target + L"\\" + *name).c_str(), &crc);
        }
    }));
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kTargetRegistryKey, KEY_WOW64_32KEY, 0);

    printf("Start-up checks on a synthetic installation, %.1f MB of managed files (%d repetitions)\n",
           total / 1e6, cfg.repetitions);
    PrintTimings("Timings", rows, double(total));
    printf("\nRatios (minimum times)\n");
    PrintRatio("start-up checks / plain reading", rows[1].Min() / rows[0].Min(), "<=", 2.0);
    if (!passed) {
        printf("the checks failed:\n");
        fputs(ToUtf8(LogText()).c_str(), stdout);
        return 1;
    }
    return 0;
}
