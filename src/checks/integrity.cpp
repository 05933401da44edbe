#include "checks/integrity.h"
#include "common/progress_log.h"
#include "checks/crc32.h"
#include "checks/package.h"
#include "checks/path_room.h"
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

namespace {

// Sums up to `length` bytes from the file's current position on, in blocks.
bool SumFrom(HANDLE file, uint64_t length, uint32_t *crc, uint64_t *done)
{
    unsigned char block[kReadBlockBytes];
    *crc = 0;
    *done = 0;
    while (*done < length) {
        DWORD want = static_cast<DWORD>(length - *done < kReadBlockBytes ? length - *done : kReadBlockBytes);
        DWORD got = 0;
        if (!ReadFile(file, block, want, &got, nullptr))
            return false;
        if (got == 0)
            break;
        *crc = Crc32Update(*crc, block, got);
        *done += got;
    }
    return true;
}

// The second half of a large file, summed on a thread of its own through a
// handle of its own.
struct SecondHalf {
    const WCHAR *path;
    uint64_t offset;
    uint32_t crc = 0;
    uint64_t done = 0;
    bool ok = false;

    static DWORD WINAPI Run(void *param)
    {
        SecondHalf *half = static_cast<SecondHalf *>(param);
        ObjectHandle file(OpenForReading(half->path));
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(half->offset);
        half->ok = file.IsValid() && SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) &&
                   SumFrom(file.Get(), ~uint64_t(0), &half->crc, &half->done);
        return 0;
    }
};

// A very large file is summed in two halves at once when there is a second
// processor: reading and summing it then take half as long. Smaller files
// are not worth a thread: under Wine, starting one costs as much as summing
// tens of megabytes.
constexpr uint64_t kSplitBytes = 64u << 20;

bool SecondProcessor()
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return system.dwNumberOfProcessors > 1;
}

} // namespace

bool FileCrc32(const WCHAR *path, uint32_t *crc)
{
    ObjectHandle file(OpenForReading(path));
    LARGE_INTEGER size;
    if (!file.IsValid() || !GetFileSizeEx(file.Get(), &size))
        return false;
    uint64_t done = 0;
    if (static_cast<uint64_t>(size.QuadPart) < kSplitBytes || !SecondProcessor())
        return SumFrom(file.Get(), ~uint64_t(0), crc, &done);

    Crc32Prepare();
    SecondHalf second;
    second.path = path;
    second.offset = static_cast<uint64_t>(size.QuadPart) / 2;
    ObjectHandle worker(CreateThread(nullptr, 0, SecondHalf::Run, &second, 0, nullptr));
    if (!worker.IsValid())
        SecondHalf::Run(&second);
    uint32_t first = 0;
    // The first half must be read whole: a file that shrinks meanwhile
    // cannot be summed from its parts.
    bool ok = SumFrom(file.Get(), second.offset, &first, &done) && done == second.offset;
    if (worker.IsValid())
        WaitForSingleObject(worker.Get(), INFINITE);
    if (!ok || !second.ok)
        return false;
    *crc = Crc32Combine(first, second.crc, second.done);
    return true;
}

namespace {

enum class PackageVerdict { Whole, PackageTooLong, TargetTooLong, Lone, Incomplete, Used };

bool IsFileAt(const WCHAR *path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFolderAt(const WCHAR *path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether Install could run to its end with this package on this target, as
// far as the package's own parts and the lengths of paths tell. The paths
// come first: one that does not fit cannot be tested either.
PackageVerdict InspectPackage()
{
    PathRoomInput room;
    MeasurePathRoom(&room);
    switch (RoomForPaths(room)) {
    case PathRoom::PackageTooLong:
        return PackageVerdict::PackageTooLong;
    case PathRoom::TargetTooLong:
        return PackageVerdict::TargetTooLong;
    case PathRoom::Enough:
        break;
    }
    WCHAR decoder[kPathChars], files[kPathChars], patches[kPathChars];
    if (!ComposePath(decoder, kDecoderFormat, SetupDir) || !ComposePath(files, kFilesFolderFormat, SetupDir) ||
        !ComposePath(patches, kPatchesFolderFormat, SetupDir))
        return PackageVerdict::PackageTooLong;
    // None of the parts: setup.exe was taken out of the archive alone. Some
    // of them: the archive was unpacked in part.
    int parts = IsFileAt(decoder) + IsFolderAt(files) + IsFolderAt(patches);
    if (parts == 0)
        return PackageVerdict::Lone;
    if (parts < 3)
        return PackageVerdict::Incomplete;
    // Install moves each file it patches into its slot; one already there
    // would stop it halfway.
    for (const WCHAR *const *name = ManagedFiles; *name; name++) {
        WCHAR slot[kPathChars];
        if (!ComposePath(slot, kSlotFormat, SetupDir, *name))
            return PackageVerdict::PackageTooLong;
        if (PathExists(slot))
            return PackageVerdict::Used;
    }
    return PackageVerdict::Whole;
}

void ReportPackage(PackageVerdict verdict)
{
    switch (verdict) {
    case PackageVerdict::PackageTooLong:
        AppendLine(L"** Путь к папке установщика слишком длинный. Перенесите папку ближе к корню диска.");
        break;
    case PackageVerdict::TargetTooLong:
        AppendLine(L"** Путь к папке Sibelius 6 слишком длинный.");
        break;
    case PackageVerdict::Lone:
        AppendLine(L"** Рядом с setup.exe нет файлов перевода.");
        AppendLine(L"** Распакуйте архив целиком и запустите setup.exe из распакованной папки.");
        break;
    case PackageVerdict::Incomplete:
        AppendLine(L"** Распакуйте архив целиком и запустите setup.exe из распакованной папки.");
        break;
    case PackageVerdict::Used:
        AppendLine(L"** Этот комплект перевода уже использован. Распакуйте архив заново.");
        break;
    case PackageVerdict::Whole:
        break;
    }
}

} // namespace

bool CheckIntegrity()
{
    BeginStep(L"Проверяю необходимые файлы...");
    PackageVerdict package = InspectPackage();
    if (package != PackageVerdict::Whole) {
        AppendLine(StepFailed);
        ReportPackage(package);
        return false;
    }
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
