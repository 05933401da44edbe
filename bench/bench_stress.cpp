// Installs the small synthetic installation many times in a row, each time on
// fresh copies, and reports every installation that failed, with its log. A
// process start that fails by chance (under Wine, about one in 5,000) must
// not fail an installation: the count of failures is to be 0.
//   bench_stress.exe [COUNT]     300 installations unless COUNT is given
//   bench_stress.exe --quick     3, so that the program keeps running
#include "bench_util.h"
#include "common/progress_log.h"
#include "common/state.h"
#include "install/install.h"
#include "install/tree.h"
#include "temp_dir.h"
#include "text.h"

int wmain(int argc, WCHAR **argv)
{
    BenchConfig cfg = ParseBenchArgs(argc, argv);
    unsigned count = cfg.quick ? 3 : 300;
    for (int i = 1; i < argc; i++)
        if (iswdigit(argv[i][0]))
            count = wcstoul(argv[i], nullptr, 10);
    std::wstring self = ModulePath(), dir = self.substr(0, self.find_last_of(L'\\'));
    std::wstring decoder = PackagePath(kDecoderFormat, dir);
    if (!IsFile(decoder)) {
        printf("xdelta3.exe not found beside the benchmark\n");
        return 1;
    }
    TempDir work;
    const std::wstring baseTarget = work / L"base-target", basePackage = work / L"base-package";
    const std::wstring target = work / L"target", package = work / L"package";
    std::vector<Decode> decodes;
    if (!work.IsValid() || !BuildBenchInstallation(QuickSize(), self, decoder, baseTarget, basePackage, &decodes))
        return 1;

    unsigned failed = 0;
    double installing = 0;
    for (unsigned i = 1; i <= count; i++) {
        RemoveTree(target);
        RemoveTree(package);
        if (!CopyTree(baseTarget.c_str(), target.c_str()) || !CopyTree(basePackage.c_str(), package.c_str())) {
            printf("cannot copy the installation\n");
            return 1;
        }
        SetTargetDir(target.c_str());
        SetSetupDir(package.c_str());
        ResetLogForTesting();
        double start = Seconds();
        InstallResult result = RunInstall();
        installing += Seconds() - start;
        if (result != InstallResult::Installed) {
            failed++;
            printf("installation %u of %u failed:\n%s\n", i, count, Utf8(LogText()).c_str());
        }
        if (i % 50 == 0 || i == count) {
            printf("%u installations, %u failed\n", i, failed);
            fflush(stdout);
        }
    }
    printf("\n%u installations of the small synthetic installation in a row: %u failed (%.2f s each)\n", count,
           failed, installing / count);
    return failed ? 1 : 0;
}
