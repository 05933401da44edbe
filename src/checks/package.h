// The package beside the installer: where it is, what lies in it, and the
// target files it manages. Every path inside a package is spelled here and
// nowhere else.
#pragma once
#include <windows.h>
#include "common/paths.h"

// The 12 target files that the integrity check verifies and the patching step
// rebuilds, relative to TargetDir, in the order of every walk; ends with nullptr.
inline constexpr const WCHAR *ManagedFiles[] = {
    L"Sibelius.exe",
    L"SARILib.dll",
    L"Resources\\es.lproj\\Resources.dll",
    L"Resources\\es.lproj\\SARIResources.dll",
    L"Resources\\en.lproj\\Resources.dll",
    L"Resources\\en.lproj\\SARIResources.dll",
    L"Resources\\fr.lproj\\Resources.dll",
    L"Resources\\fr.lproj\\SARIResources.dll",
    L"Resources\\it.lproj\\Resources.dll",
    L"Resources\\it.lproj\\SARIResources.dll",
    L"Resources\\de.lproj\\Resources.dll",
    L"Resources\\de.lproj\\SARIResources.dll",
    nullptr,
};
constexpr size_t kManagedFileCount = COUNTOF(ManagedFiles) - 1;
// Sibelius's program, the first of them: its version is the release's.
constexpr const WCHAR *kTargetProgram = ManagedFiles[0];

// Paths inside the package, each composed from the package folder and, where
// it takes one, a managed file's name.
constexpr const WCHAR kSetupFormat[] = L"%s\\setup.exe";          // the installer itself
constexpr const WCHAR kDecoderFormat[] = L"%s\\xdelta3.exe";
constexpr const WCHAR kFilesFolderFormat[] = L"%s\\files";          // laid over the target folder
constexpr const WCHAR kFilesEntryFormat[] = L"%s\\files\\%s";       // what it lays over a target file
constexpr const WCHAR kPatchesFolderFormat[] = L"%s\\patches";      // checksums, deltas and slots
constexpr const WCHAR kChecksumFormat[] = L"%s\\patches\\%s.crc32";  // CRC-32 of the file as shipped
constexpr const WCHAR kDeltaFormat[] = L"%s\\patches\\%s.xdelta";    // the file's delta, if it has one
// Where installing a delta leaves the file it was applied to; a used package
// holds a file here.
constexpr const WCHAR kSlotFormat[] = L"%s\\patches\\%s";
// The translation's version (checks/version.h), written by mkpackage; a
// package made by an earlier one has none. Text, for the translators and
// administrators who look.
#define SIBRU_VERSION_FILE L"version.txt"
constexpr const WCHAR kVersionFileName[] = SIBRU_VERSION_FILE;
constexpr const WCHAR kVersionFileFormat[] = L"%s\\" SIBRU_VERSION_FILE;
#undef SIBRU_VERSION_FILE

// A managed file that the package patches, one whose delta it holds, with
// the paths Install composes for it.
struct PatchedFile {
    size_t index;              // in ManagedFiles
    const WCHAR *name;         // ManagedFiles[index]
    WCHAR delta[kPathChars];   // kDeltaFormat
    WCHAR slot[kPathChars];    // kSlotFormat
    WCHAR target[kPathChars];  // the file in TargetDir
};

// Composes the paths of ManagedFiles[index]; false when one does not fit.
bool ComposePatchedFile(size_t index, PatchedFile *file);

// Calls visit(const PatchedFile &) for every managed file whose delta the
// package holds, in list order, until visit returns false. It stops as well
// at a managed file whose paths do not fit. Returns the index of the file it
// stopped at, kManagedFileCount when it went through them all.
template <class Visit>
size_t ForEachPatchedFile(Visit visit)
{
    PatchedFile file;
    for (size_t i = 0; ManagedFiles[i]; i++) {
        if (!ComposePatchedFile(i, &file))
            return i;
        if (ExistsAt(file.delta) && !visit(file))
            return i;
    }
    return kManagedFileCount;
}

// Beside setup.exe for people rather than the installer: the user's guide
// (an ASCII name, since older zip tools garble others) and what the decoder's
// licence asks to travel with it, its licence text and its complete source.
constexpr const WCHAR kReadmeName[] = L"README.txt";
constexpr const WCHAR kDecoderLicenceName[] = L"xdelta3-COPYING.txt";
constexpr const WCHAR kDecoderSourceName[] = L"xdelta3-source.tar";

// Install's work folder in the target folder, on the target's volume: the new
// files are built there, the replaced ones kept there, and its journal records
// what Install has changed, until the installation is complete or undone.
#define SIBRU_WORK_FOLDER L"\\.velmorand.install"
constexpr const WCHAR kWorkFolderFormat[] = L"%s" SIBRU_WORK_FOLDER;
// An entry directly in the work folder, and the longest name Install gives one.
constexpr const WCHAR kWorkEntryFormat[] = L"%s" SIBRU_WORK_FOLDER L"\\%s";
#undef SIBRU_WORK_FOLDER
constexpr size_t kWorkEntryChars = 16;
// The work folder's journal.
constexpr const WCHAR kJournalName[] = L"journal";

// Once the installation is complete its work folder, renamed, is the
// installation's backup, hidden in the target folder: the journal, every
// original (o<n>, as the journal numbers them), the list of what the
// installation created and a copy of the setup.exe that installed, all that
// a removal needs to give Sibelius 6 back as it was, and the version of the
// translation installed.
// Its name alone tells a removal started from the backup's own setup.exe.
#define SIBRU_BACKUP_NAME L".velmorand.backup"
constexpr const WCHAR kBackupFolderName[] = SIBRU_BACKUP_NAME;
constexpr const WCHAR kBackupFolderFormat[] = L"%s\\" SIBRU_BACKUP_NAME;
constexpr const WCHAR kBackupEntryFormat[] = L"%s\\" SIBRU_BACKUP_NAME L"\\%s";
#undef SIBRU_BACKUP_NAME
// Entries the installation writes into the work folder just before its
// commit, and so finds in the backup: every file and folder it created in the
// target (see install/backup.h), and the installer.
constexpr const WCHAR kCreatedListName[] = L"created";
constexpr const WCHAR kSetupCopyName[] = L"setup.exe";
// The installed translation's version, in the package's record format; an
// installation from a package without one leaves none.
constexpr const WCHAR kInstalledVersionName[] = L"version";
// All of those files, which the undo and the removal treat as the
// installation's own: a new one is added here.
inline constexpr const WCHAR *kBackupOwnFiles[] = {kCreatedListName, kSetupCopyName, kInstalledVersionName};
// Where a removal puts what someone added after the installation inside a
// folder the installation created or replaced, in the target folder: it is
// not the installer's to delete.
constexpr const WCHAR kAddedFilesFolderFormat[] = L"%s\\Файлы, добавленные после установки перевода";

// The language folders in the target: the translation takes the Spanish
// folder's place, rebuilt from the English one with an empty Plugins folder.
constexpr const WCHAR kSpanishFolder[] = L"Resources\\es.lproj";
constexpr const WCHAR kEnglishFolder[] = L"Resources\\en.lproj";
constexpr const WCHAR kPluginsFolder[] = L"Plugins";

// Fills SetupDir with the folder the installer was started from. False, with
// SetupDir left empty, when no folder can be told at all: the package paths
// would then point at the root of the current drive.
bool DetermineSetupDir();

// The package folder for a process started with `commandLine`: the folder of
// its first element as it was typed, relative or absolute. When that element
// names no folder (a bare "setup", forward slashes only), does not fit a
// path buffer, or the line cannot be split, the folder of the running
// program's own file is taken instead.
bool SetupDirFromCommandLine(const WCHAR *commandLine, WCHAR *folder, size_t folderChars);

// The folder part of a program path: everything before its last backslash.
// False when there is none after the first character or it does not fit.
bool FolderOfProgramPath(const WCHAR *programPath, WCHAR *folder, size_t folderChars);
