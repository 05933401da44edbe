#include "checks/integrity.h"
#include "common/progress_log.h"
#include "checks/crc32.h"
#include "checks/package.h"
#include "common/handles.h"
#include "common/paths.h"
#include "common/state.h"

namespace {

// Read blocks live on the stack: a heap block of this size costs more to
// get than to fill for the smaller managed files.
constexpr DWORD kReadBlockBytes = 64 * 1024;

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
    if (!ComposePath(sidecar, kChecksumFormat, SetupDir, name))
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

bool FileCrc32(const WCHAR *path, uint32_t *crc)
{
    ObjectHandle file(OpenForReading(path));
    if (!file.IsValid())
        return false;
    unsigned char block[kReadBlockBytes];
    uint32_t sum = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), block, sizeof(block), &got, nullptr))
            return false;
        if (got == 0)
            break;
        sum = Crc32Update(sum, block, got);
    }
    *crc = sum;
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
