#include "checks/integrity.h"
#include "app/progress_log.h"
#include "checks/crc32.h"
#include "checks/package.h"
#include "common/handles.h"
#include "common/paths.h"
#include "common/state.h"

namespace {

constexpr DWORD kReadBlockBytes = 256 * 1024;

// Sibelius or a virus scanner may hold the files open; reading must not
// depend on them letting go, nor keep them from their work.
HANDLE OpenForReading(const WCHAR *path)
{
    return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// The stored checksum: the first four bytes, least significant first. A
// shorter file holds none.
bool ReadStoredCrc(const WCHAR *path, uint32_t *crc)
{
    ObjectHandle file(OpenForReading(path));
    if (!file.IsValid())
        return false;
    unsigned char bytes[4];
    DWORD have = 0;
    while (have < sizeof(bytes)) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), bytes + have, sizeof(bytes) - have, &got, nullptr) || got == 0)
            return false;
        have += got;
    }
    *crc = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
    return true;
}

enum class FileVerdict { Passed, Missing, Unreadable, NoStoredCrc, Altered };

FileVerdict VerifyManagedFile(const WCHAR *name)
{
    // A path too long to compose cannot be tested, so the file is not there
    // as far as the installation is concerned.
    WCHAR target[kPathChars];
    if (!ComposePath(target, L"%s\\%s", TargetDir, name) || !PathExists(target))
        return FileVerdict::Missing;
    // Likewise a checksum path that cannot be composed: skipping it would
    // pass a file unverified although the package may well hold its checksum.
    WCHAR sidecar[kPathChars];
    if (!ComposePath(sidecar, L"%s\\patches\\%s.crc32", SetupDir, name))
        return FileVerdict::NoStoredCrc;
    if (!PathExists(sidecar))
        return FileVerdict::Passed;
    uint32_t actual = 0, stored = 0;
    if (!FileCrc32(target, &actual))
        return FileVerdict::Unreadable;
    if (!ReadStoredCrc(sidecar, &stored))
        return FileVerdict::NoStoredCrc;
    return actual == stored ? FileVerdict::Passed : FileVerdict::Altered;
}

} // namespace

namespace {

// Sums `length` bytes of the file from `offset` on (to its end when length
// is -1), in blocks, on a handle of its own.
struct CrcRange {
    const wchar_t *path;
    uint64_t offset, length;
    uint32_t crc;
    uint64_t done;
    bool ok;

    void Run()
    {
        ok = false;
        crc = 0;
        done = 0;
        ObjectHandle file(OpenForReading(path));
        HeapBlock block(kReadBlockBytes);
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        if (!file.IsValid() || !block.Get() || !SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN))
            return;
        while (done < length) {
            DWORD want = static_cast<DWORD>(length - done < kReadBlockBytes ? length - done : kReadBlockBytes);
            DWORD got = 0;
            if (!ReadFile(file.Get(), block.Get(), want, &got, nullptr))
                return;
            if (got == 0)
                break;
            crc = Crc32Update(crc, block.Get(), got);
            done += got;
        }
        ok = true;
    }

    static DWORD WINAPI ThreadMain(void *range)
    {
        static_cast<CrcRange *>(range)->Run();
        return 0;
    }
};

// Large files are summed in two halves at once when there is a second
// processor: reading and summing then take half as long, and the start-up
// checks read tens of megabytes.
constexpr uint64_t kSplitBytes = 8u << 20;

bool SecondProcessor()
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return system.dwNumberOfProcessors > 1;
}

} // namespace

bool FileCrc32(const wchar_t *path, uint32_t *crc)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    uint64_t size = 0;
    if (GetFileAttributesExW(path, GetFileExInfoStandard, &data))
        size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (size < kSplitBytes || !SecondProcessor()) {
        CrcRange whole = {path, 0, ~uint64_t(0), 0, 0, false};
        whole.Run();
        *crc = whole.crc;
        return whole.ok;
    }
    // The first half must be read whole: a file that shrinks meanwhile
    // cannot be summed from its parts.
    uint64_t half = size / 2;
    CrcRange first = {path, 0, half, 0, 0, false};
    CrcRange second = {path, half, ~uint64_t(0), 0, 0, false};
    ObjectHandle worker(CreateThread(nullptr, 0, CrcRange::ThreadMain, &second, 0, nullptr));
    if (!worker.IsValid())
        second.Run();
    first.Run();
    if (worker.IsValid())
        WaitForSingleObject(worker.Get(), INFINITE);
    if (!first.ok || !second.ok || first.done != half)
        return false;
    *crc = Crc32Combine(first.crc, second.crc, second.done);
    return true;
}

bool CheckIntegrity()
{
    BeginStep(L"Проверяю необходимые файлы...");
    for (const WCHAR *const *name = ManagedFiles; *name; name++) {
        FileVerdict verdict = VerifyManagedFile(*name);
        if (verdict == FileVerdict::Passed)
            continue;
        AppendLine(StepFailed);
        switch (verdict) {
        case FileVerdict::Missing:
            AppendLine(L"** Установка Sibelius 6 повреждена.");
            break;
        case FileVerdict::Unreadable:
            AppendLine(L"** Не удалось вычислить контрольную сумму.");
            break;
        case FileVerdict::NoStoredCrc:
            AppendLine(L"** Не удалось получить контрольную сумму.");
            break;
        case FileVerdict::Altered:
            AppendLine(L"** Установка Sibelius 6 повреждена.");
            AppendLine(L"** Возможно, Вы уже использовали другой русификатор...");
            break;
        case FileVerdict::Passed:
            break;
        }
        return false;
    }
    AppendLine(StepOk);
    return true;
}
