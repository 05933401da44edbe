// Every path Install composes from the package folder or the target folder,
// and the buffer it is composed in. The steps compose them through
// ComposeInstallPath, and start-up measures every row against its buffer
// (checks/path_room): a path added here is checked with the others, and a
// part a row does not list is refused as a path that does not fit would be.
#pragma once
#include <windows.h>
#include "checks/marker.h"
#include "checks/package.h"
#include "common/paths.h"

enum class PathFolder { Package, Target };

// What a row's second "%s" takes.
enum class PathPart {
    None,    // nothing: the format has one "%s", the folder
    Listed,  // one of `parts`
    Named,   // a name of at most `partChars` characters
    Walked,  // the path of an entry below a tree Install walks (kInstallWalks)
};

struct InstallPathRow {
    const WCHAR *format;
    PathFolder folder;
    PathPart part;
    const WCHAR *const *parts;  // Listed: ends with nullptr
    size_t partChars;           // Named
    size_t bufferChars;
};

enum class InstallPath {
    Decoder,
    PatchesFolder,
    FilesFolder,
    FilesEntry,      // a managed file's place in the package's files
    Checksum,
    Delta,
    Slot,
    VersionFile,     // the translation's version
    TargetFolder,
    ManagedFile,     // a managed file in the target
    LanguageFolder,  // the Spanish or the English folder
    Marker,
    WorkFolder,
    WorkEntry,       // an entry directly in the work folder
    BackupFolder,
    BackupEntry,     // an entry directly in the backup
    TargetEntry,     // an entry the package's files lay over the target, in a walk
    AddedFilesFolder, // where a removal keeps what someone added
};

inline constexpr const WCHAR *kLanguageFolders[] = {kSpanishFolder, kEnglishFolder, nullptr};
inline constexpr const WCHAR *kMarkerNames[] = {kInstallMarkerName, nullptr};

// In the order of InstallPath.
inline constexpr InstallPathRow kInstallPaths[] = {
    {kDecoderFormat, PathFolder::Package, PathPart::None, nullptr, 0, kPathChars},
    {kPatchesFolderFormat, PathFolder::Package, PathPart::None, nullptr, 0, kPathChars},
    {kFilesFolderFormat, PathFolder::Package, PathPart::None, nullptr, 0, kPathChars},
    {kFilesEntryFormat, PathFolder::Package, PathPart::Listed, ManagedFiles, 0, kPathChars},
    {kChecksumFormat, PathFolder::Package, PathPart::Listed, ManagedFiles, 0, kPathChars},
    {kDeltaFormat, PathFolder::Package, PathPart::Listed, ManagedFiles, 0, kPathChars},
    {kSlotFormat, PathFolder::Package, PathPart::Listed, ManagedFiles, 0, kPathChars},
    {kVersionFileFormat, PathFolder::Package, PathPart::None, nullptr, 0, kPathChars},
    {L"%s", PathFolder::Target, PathPart::None, nullptr, 0, kPathChars},
    {L"%s\\%s", PathFolder::Target, PathPart::Listed, ManagedFiles, 0, kPathChars},
    {L"%s\\%s", PathFolder::Target, PathPart::Listed, kLanguageFolders, 0, kPathChars},
    {L"%s\\%s", PathFolder::Target, PathPart::Listed, kMarkerNames, 0, kPathChars},
    {kWorkFolderFormat, PathFolder::Target, PathPart::None, nullptr, 0, kPathChars},
    {kWorkEntryFormat, PathFolder::Target, PathPart::Named, nullptr, kWorkEntryChars, kPathChars},
    {kBackupFolderFormat, PathFolder::Target, PathPart::None, nullptr, 0, kPathChars},
    {kBackupEntryFormat, PathFolder::Target, PathPart::Named, nullptr, kWorkEntryChars, kPathChars},
    {L"%s\\%s", PathFolder::Target, PathPart::Walked, nullptr, 0, kWalkPathChars},
    {kAddedFilesFolderFormat, PathFolder::Target, PathPart::None, nullptr, 0, kWalkPathChars},
};
constexpr size_t kInstallPathCount = COUNTOF(kInstallPaths);
static_assert(kInstallPathCount == size_t(InstallPath::AddedFilesFolder) + 1, "one row for each path");

constexpr const InstallPathRow &InstallPathRowOf(InstallPath path)
{
    return kInstallPaths[size_t(path)];
}

// The trees Install walks, each composing its entries below the folders
// `into` names besides its own.
enum class InstallTree { PackageFiles, English, Spanish };
struct InstallWalk {
    InstallTree tree;
    InstallPath into;
    const WCHAR *part;  // the part of `into`, where it takes one
};
inline constexpr InstallWalk kInstallWalks[] = {
    {InstallTree::PackageFiles, InstallPath::FilesFolder, nullptr},   // read
    {InstallTree::PackageFiles, InstallPath::TargetFolder, nullptr},  // laid over the target
    {InstallTree::English, InstallPath::LanguageFolder, kEnglishFolder},  // read
    {InstallTree::English, InstallPath::LanguageFolder, kSpanishFolder},  // copied into the new Spanish
    {InstallTree::Spanish, InstallPath::LanguageFolder, kSpanishFolder},  // cleared
};

// Composes `path` from SetupDir or TargetDir and `part` in `buf`, whose size
// must be the row's. False, leaving `buf` empty, when it does not fit or
// `part` is not one the row allows.
bool ComposeInstallPathIn(WCHAR *buf, size_t bufChars, InstallPath path, const WCHAR *part);

template <InstallPath path, size_t N>
bool ComposeInstallPath(WCHAR (&buf)[N], const WCHAR *part = nullptr)
{
    static_assert(N == InstallPathRowOf(path).bufferChars, "the buffer the path is measured for");
    return ComposeInstallPathIn(buf, N, path, part);
}
