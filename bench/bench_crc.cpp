// CRC-32 of a page-cached file as large as the largest managed file
// (Sibelius.exe, about 40 MB): FileCrc32 against zlib's crc32 over the same
// 64 KiB blocks, and against plain reading of the same file.
#include "bench_util.h"
#include "checks/crc32.h"
#include "checks/integrity.h"
#include "common/handles.h"
#include "temp_dir.h"
#include <zlib.h>

namespace {

const DWORD kBlock = 64 * 1024;

bool WriteRandomFile(const std::wstring &path, uint64_t size)
{
    ObjectHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file.IsValid())
        return false;
    std::vector<uint32_t> block(kBlock / 4);
    uint32_t x = 2463534242u;
    for (uint64_t done = 0; done < size; done += kBlock) {
        for (uint32_t &w : block) {
            x ^= x << 13; x ^= x >> 17; x ^= x << 5;
            w = x;
        }
        DWORD n = (DWORD)std::min<uint64_t>(kBlock, size - done), written;
        if (!WriteFile(file.Get(), block.data(), n, &written, nullptr) || written != n)
            return false;
    }
    return true;
}

// Reads the whole file in 64 KiB blocks, handing each block to `fold`.
template <typename Fold>
bool ReadBlocks(const std::wstring &path, Fold fold)
{
    ObjectHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.IsValid())
        return false;
    static std::vector<unsigned char> buf(kBlock);
    DWORD got;
    while (ReadFile(file.Get(), buf.data(), kBlock, &got, nullptr) && got > 0)
        fold(buf.data(), got);
    return true;
}

} // namespace

int wmain(int argc, WCHAR **argv)
{
    BenchConfig cfg = ParseBenchArgs(argc, argv);
    // A few milliseconds a run: more runs than the other benchmarks take.
    if (!cfg.quick)
        cfg.repetitions = 20;
    const uint64_t size = cfg.quick ? (16ull << 20) + 12345 : (40ull << 20);
    TempDir work;
    std::wstring file = work / L"data.bin";
    // Read once, into the page cache.
    if (!WriteRandomFile(file, size) || !ReadBlocks(file, [](const unsigned char *, DWORD) {})) {
        printf("cannot write the test file\n");
        return 1;
    }

    uint32_t sink = 0, zlibCrc = 0, tableCrc = 0, ours = 0;
    std::vector<Timing> rows;
    rows.push_back(Measure("ReadFile, 64 KiB blocks (floor)", cfg.repetitions, nullptr, [&] {
        ReadBlocks(file, [&](const unsigned char *p, DWORD n) { sink += p[n - 1]; });
    }));
    rows.push_back(Measure("ReadFile + zlib crc32", cfg.repetitions, nullptr, [&] {
        uLong c = crc32(0, Z_NULL, 0);
        ReadBlocks(file, [&](const unsigned char *p, DWORD n) { c = crc32(c, p, n); });
        zlibCrc = (uint32_t)c;
    }));
    rows.push_back(Measure("ReadFile + table CRC (fallback kernel)", cfg.repetitions, nullptr, [&] {
        uint32_t c = 0;
        ReadBlocks(file, [&](const unsigned char *p, DWORD n) { c = Crc32UpdateTable(c, p, n); });
        tableCrc = c;
    }));
    rows.push_back(Measure("FileCrc32", cfg.repetitions, nullptr, [&] { FileCrc32(file.c_str(), &ours); }));

    printf("CRC-32 of a %.0f MiB page-cached file (%d repetitions)\n", size / 1048576.0, cfg.repetitions);
    PrintTimings("Timings", rows, double(size));
    printf("\nRatios (minimum times)\n");
    PrintRatio("FileCrc32 throughput / zlib crc32 throughput", rows[1].Min() / rows[3].Min(), ">=", 1.5);
    PrintRatio("FileCrc32 time / plain read time", rows[3].Min() / rows[0].Min(), "<=", 2.0);
    if (zlibCrc != ours || tableCrc != ours) {
        printf("MISMATCH: zlib %08x, table %08x, FileCrc32 %08x\n", zlibCrc, tableCrc, ours);
        return 1;
    }
    return sink == 0xFFFFFFFF ? 2 : 0;
}
