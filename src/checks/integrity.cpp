#include "checks/integrity.h"
#include "common/progress_log.h"
#include "checks/crc32.h"
#include "checks/install_paths.h"
#include "checks/package.h"
#include "checks/path_room.h"
#include "checks/tree_walk.h"
#include "checks/version.h"
#include "common/handles.h"
#include "common/messages.h"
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

FileVerdict VerifyManagedFile(const WCHAR *name, const ShippedFileFinder *shipped)
{
    // A path too long to compose cannot be tested, so the file is not there
    // as far as the installation is concerned.
    WCHAR target[kPathChars];
    if (!(shipped ? shipped->Find(name, target) : ComposeInstallPath<InstallPath::ManagedFile>(target, name)) ||
        !PathExists(target))
        return FileVerdict::Missing;
    // Likewise a checksum path that cannot be composed: skipping it would
    // pass a file unverified although the package may well hold its checksum.
    WCHAR sidecar[kPathChars];
    if (!ComposeInstallPath<InstallPath::Checksum>(sidecar, name))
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

namespace {

enum class PackageVerdict { Whole, PackageTooLong, TargetTooLong, Lone, Incomplete, Used, BadVersion, Clash };

// The first entry of the package's `files` whose kind differs from what
// stands at its place in the target, its path below `files` as the package
// spells it going to `name`. Install puts a file only where a file or nothing
// is, a folder only where a folder or nothing is, and finds the target's
// entry whatever the case of its name: a folder README.TXT meets a file
// readme.txt.
bool FindKindClash(WCHAR (&name)[kWalkPathChars])
{
    WCHAR folder[kPathChars], files[kWalkPathChars];
    if (!ComposeInstallPath<InstallPath::FilesFolder>(folder) || !ComposePath(files, L"%s", folder))
        return false;
    // Install goes through links in `files`, and so does the walk.
    return !WalkTree(files, true, [&](const WalkEntry &entry) {
        // A path that does not fit has been refused for its length already.
        WCHAR target[kWalkPathChars];
        if (!entry.rel || !ComposeInstallPath<InstallPath::TargetEntry>(target, entry.rel))
            return true;
        if (entry.folder ? !IsFileAt(target) : !IsFolderAt(target))
            return true;
        ComposePath(name, L"%s", entry.rel);
        return false;
    });
}

// Whether Install could run to its end with this package on this target, as
// far as the package's own parts, the lengths of paths and the kinds of the
// entries it lays over the target tell. The paths come first: one that does
// not fit cannot be tested either. On a clash, `clash` names the entry.
PackageVerdict InspectPackage(WCHAR (&clash)[kWalkPathChars])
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
    if (!ComposeInstallPath<InstallPath::Decoder>(decoder) || !ComposeInstallPath<InstallPath::FilesFolder>(files) ||
        !ComposeInstallPath<InstallPath::PatchesFolder>(patches))
        return PackageVerdict::PackageTooLong;
    // None of the parts: setup.exe was taken out of the archive alone. Some
    // of them: the archive was unpacked in part.
    int parts = IsFileAt(decoder) + IsFolderAt(files) + IsFolderAt(patches);
    if (parts == 0)
        return PackageVerdict::Lone;
    if (parts < 3)
        return PackageVerdict::Incomplete;
    // Earlier versions of the installer moved each file they patched into
    // its slot in the package: such a package holds another machine's
    // originals, and was made for one installation only. This version only
    // reads its package.
    for (const WCHAR *const *name = ManagedFiles; *name; name++) {
        WCHAR slot[kPathChars];
        if (!ComposeInstallPath<InstallPath::Slot>(slot, *name))
            return PackageVerdict::PackageTooLong;
        if (PathExists(slot))
            return PackageVerdict::Used;
    }
    // Without a record the package is an earlier mkpackage's; a record that
    // does not read whole was damaged on its way.
    TranslationVersion version;
    if (!ReadPackageVersion(&version))
        return PackageVerdict::BadVersion;
    if (FindKindClash(clash))
        return PackageVerdict::Clash;
    return PackageVerdict::Whole;
}

// The lines the log gives a verdict after the check's failed header. The
// first, when the verdict names an entry, is a format for its name.
struct VerdictLines {
    const WCHAR *first;
    const WCHAR *second;
};

// By PackageVerdict.
constexpr VerdictLines kPackageLines[] = {
    {nullptr, nullptr},                         // Whole
    {MSG_PACKAGE_TOO_LONG, nullptr},            // PackageTooLong
    {MSG_TARGET_TOO_LONG, nullptr},             // TargetTooLong
    {MSG_PACKAGE_LONE, MSG_UNPACK_WHOLE},       // Lone
    {MSG_UNPACK_WHOLE, nullptr},                // Incomplete
    {MSG_PACKAGE_USED, nullptr},                // Used
    {MSG_VERSION_DAMAGED, MSG_UNPACK_WHOLE},    // BadVersion
    {MSG_KIND_CLASH(L"%s"), MSG_UNPACK_WHOLE},  // Clash, naming the entry
};
static_assert(COUNTOF(kPackageLines) == size_t(PackageVerdict::Clash) + 1, "a line for every package verdict");

// By FileVerdict.
constexpr VerdictLines kFileLines[] = {
    {nullptr, nullptr},                          // Passed
    {MSG_TARGET_DAMAGED, nullptr},               // Missing
    {MSG_CRC_NOT_COMPUTED, nullptr},             // Unreadable
    {MSG_CRC_NOT_READ, nullptr},                 // NoStoredCrc
    {MSG_TARGET_DAMAGED, MSG_OTHER_TRANSLATION}, // Altered
};
static_assert(COUNTOF(kFileLines) == size_t(FileVerdict::Altered) + 1, "a line for every file verdict");

// Fails the check's step and says why.
void ReportFailure(const VerdictLines &lines, const WCHAR *name = nullptr)
{
    AppendLine(StepFailed);
    WCHAR line[kWalkPathChars + 64];
    if (!name)
        AppendLine(lines.first);
    else if (ComposePath(line, lines.first, name))
        AppendLine(line);
    if (lines.second)
        AppendLine(lines.second);
}

} // namespace

bool CheckIntegrity(const ShippedFileFinder *shipped)
{
    BeginStep(MSG_CHECK_FILES);
    WCHAR clash[kWalkPathChars];
    PackageVerdict package = InspectPackage(clash);
    if (package != PackageVerdict::Whole) {
        ReportFailure(kPackageLines[size_t(package)], package == PackageVerdict::Clash ? clash : nullptr);
        return false;
    }
    for (const WCHAR *const *name = ManagedFiles; *name; name++) {
        FileVerdict verdict = VerifyManagedFile(*name, shipped);
        if (verdict != FileVerdict::Passed) {
            ReportFailure(kFileLines[size_t(verdict)]);
            return false;
        }
    }
    AppendLine(StepOk);
    return true;
}
