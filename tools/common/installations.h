// Test installations of Sibelius 6.2, their translated form and packages for
// them, made in one place for the unit and window tests, mkpackage's tests,
// the benchmarks and the demonstration. Each is a FileTree: laid out with
// WriteTree, compared whole with ReadTree.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <string>
#include <vector>
#include "checks/marker.h"
#include "checks/package.h"
#include "common/product.h"
#include "install/journal.h"
#include "file_tree.h"
#include "package_paths.h"
#include "text.h"

// The English and Spanish language folders, each with a trailing backslash.
inline const std::wstring kEnglish = std::wstring(kEnglishFolder) + L"\\";
inline const std::wstring kSpanish = std::wstring(kSpanishFolder) + L"\\";

// The marker a successful installation leaves in the target folder: its name
// there and its content.
inline const std::wstring kMarkerName = kInstallMarkerName;
inline const std::string kMarkerBytes = Le32(kInstallMarkerValue);

// Entries of a package, relative to its folder: the programs, the two
// folders (the entries with a trailing backslash, as a FileTree names a
// folder), a file
// of the files folder by its path in the target, and a managed file's
// checksum, delta and slot.
inline const std::wstring kSetupName = PackagePath(kSetupFormat, L"");
inline const std::wstring kDecoderName = PackagePath(kDecoderFormat, L"");
inline const std::wstring kFilesName = PackagePath(kFilesFolderFormat, L"");
inline const std::wstring kPatchesName = PackagePath(kPatchesFolderFormat, L"");
inline const std::wstring kFilesEntry = kFilesName + L"\\";
inline const std::wstring kPatchesEntry = kPatchesName + L"\\";
inline std::wstring InFiles(const std::wstring &name) { return kFilesEntry + name; }
inline std::wstring Checksum(const std::wstring &name) { return PackagePath(kChecksumFormat, L"", name); }
inline std::wstring Delta(const std::wstring &name) { return PackagePath(kDeltaFormat, L"", name); }
inline std::wstring Slot(const std::wstring &name) { return PackagePath(kSlotFormat, L"", name); }

// The package's folder laid over the target, and the folder of its
// checksums, deltas and slots, in the package `package`.
inline std::wstring FilesFolder(const std::wstring &package) { return PackagePath(kFilesFolderFormat, package); }
std::wstring PatchesFolder(const std::wstring &package);

// Install's work folder in the target folder `target`; relative to the target
// when `target` is empty.
inline std::wstring WorkFolder(const std::wstring &target) { return PackagePath(kWorkFolderFormat, target); }
// The journal in it, where Install records its changes.
inline std::wstring JournalIn(const std::wstring &target) { return WorkFolder(target) + L"\\journal"; }
// One record of an installation's journal, as the installer writes it: the
// kind's letter, its number, its argument, and the CRC-32 of all that.
std::wstring JournalRecordText(JournalKind kind, unsigned number, const std::wstring &arg);

// A journal's changes as the installer's own Journal reads them.
struct JournalChange {
    JournalKind kind;
    unsigned number;
    std::wstring arg;
    bool undone;
};
struct JournalRead {
    bool read = false, damaged = false, committed = false, removing = false;
    std::vector<JournalChange> changes;
};
// The journal at `path`, in the work folder or the backup of the target
// folder that holds it, read as the installer there reads it; nothing read
// when there is none. The file is read as it is, shared: an installer may be
// writing it.
JournalRead ReadJournalAt(const std::wstring &path);
std::string Utf16Bytes(const std::wstring &text);
// A list of what an installation created, as the installer writes it: the
// names, then the CRC-32 of their lines.
std::string CreatedListText(const std::vector<std::wstring> &names);

// The record of the translation's version `version` ("1.2.3"), as mkpackage
// writes it in a package and the installation in its backup: the text, then
// the CRC-32 of its line.
std::string VersionRecordText(const std::string &version);
// The package's record of its version, as a FileTree of the package names it.
inline const std::wstring kVersionFileEntry = PackagePath(kVersionFileFormat, L"");
// The version the tests' packages carry, where they carry one.
inline const std::string kPackageVersion = "1.4.2";
inline FileTree VersionFileOf(const std::string &version) { return {{kVersionFileEntry, VersionRecordText(version)}}; }

// The installation's backup in the target folder `target`; relative to the
// target when `target` is empty.
inline std::wstring BackupFolder(const std::wstring &target) { return PackagePath(kBackupFolderFormat, target); }

// The target `installed` with the backup an installation leaves, as the
// target folder `target` should now hold it whole: the originals the journal
// there numbers, that journal, the list of every file and folder in
// `installed` that the installation created (in the list's own order when it
// names just those, otherwise in name order, so that a wrong list stands
// out), and `setup`, the bytes of the installer that installed. The journal
// itself is read, not foreseen: whether it reads whole is the installer's own
// judgement to test. Each original is the entry as the step that replaced it
// found it: the Spanish folder in `shipped`, a file of the package's files
// folder in Prepared(shipped), a patched file in `atPatchTime` (the
// patching step's records follow its first slot's). The backup records
// `version`, the package's, unless it is empty: a package without one.
FileTree WithBackup(const FileTree &installed, const FileTree &shipped, const FileTree &atPatchTime,
                    const std::wstring &target, const std::string &setup, const std::string &version);

// The entry in "Programs and Features" that installing a package of
// `version` (empty: one without) into `target` leaves, as UninstallEntryText
// gives it, with the size the installer estimates.
std::wstring UninstallEntryFor(const std::wstring &target, unsigned estimatedKb, const std::string &version);

// CRC-32 bit by bit, straight from its definition, to hold the program's
// kernels against; the checksums the tests ship are made with it too.
uint32_t ReferenceCrc32(const std::string &bytes, uint32_t crc = 0);

// `size` bytes of pseudo-random content, compressible like program files; the
// same pattern number gives the same bytes.
std::string Noise(uint64_t size, uint32_t pattern);

// A translation of one file: most of its bytes kept, some replaced by longer
// text, some added at the end.
std::string Translate(const std::string &bytes);

// A translation that leaves every byte where it was, as replacing strings by
// strings of the same length does: the first bytes of every `every`-th
// block of 4 KiB altered, and a few added at the end.
std::string TranslateInPlace(std::string bytes, size_t every);

// How large the generated files are. The defaults make an installation small
// enough for a test; the benchmarks and the demonstration ask for more.
struct InstallationSize {
    uint64_t programBytes = 0;        // Sibelius.exe: the versioned program, padded to this size
    uint64_t libraryBytes = 0;        // SARILib.dll, padded to this size
    uint64_t resourcesBytes = 0;      // Resources.dll in each language folder, likewise
    uint64_t sariResourcesBytes = 0;  // SARIResources.dll in each language folder, likewise
    int languageFiles = 0;            // more files in the English and the Spanish folder each,
    uint64_t languageBytes = 0;       // of about this total size per folder,
    int pluginFiles = 0;              // the first of them in subfolders of Plugins
};

// The 12 managed files as shipped, each with content of its own.
// Sibelius.exe is `program`, a program that carries file version 6.2.0.88.
FileTree ManagedFilesAsShipped(const std::string &program, const InstallationSize &size = {});

// A whole installation as shipped: the managed files, other files at several
// depths, plug-ins in subfolders of the English folder and files that only
// the Spanish folder has.
FileTree SibeliusAsShipped(const std::string &program, const InstallationSize &size = {});

// The installation as the installation's first step leaves it: the Spanish
// folder replaced by a copy of the English one with an empty Plugins folder.
FileTree Prepared(const FileTree &shipped);

// What the patching step finds: the installation prepared, with `files`, the
// package's files folder (relative to the target), laid over it.
FileTree AtPatchTime(const FileTree &shipped, const FileTree &files = {});

// The managed file that `name` is at patch time: for the Spanish folder's,
// the English one it was copied from.
std::wstring SourceAtPatchTime(const std::wstring &name);

// The installation as it should look translated, with a change in every kind
// of place the installation reaches: managed files changed in some language
// folders and not in others (the Spanish SARIResources.dll differs from the
// Spanish file as shipped but not from the English copy that replaces it),
// files replaced and added at several depths, in the emptied plug-ins and in
// a new empty folder.
FileTree TranslationOf(const FileTree &shipped);

// Package contents. `files` (relative to the target) as the package's files
// folder holds them; the folder itself even when `files` is empty.
FileTree InFilesFolder(const FileTree &files);

// A package with nothing in it but its empty files and patches folders.
FileTree EmptyPackage();

// A checksum file for each managed file of `shipped`.
FileTree ChecksumFiles(const FileTree &shipped);

// Adds the installer and, when `decoder` is given, the decoder, read from
// the files named. False when one cannot be read.
bool AddPrograms(FileTree *package, const std::wstring &setup, const std::wstring &decoder = {});

// Adds the delta that turns `from` into `to` for the managed file `name`,
// made with `encoder` as mkpackage makes it. False, with what the encoder
// said in `output`, when it fails.
bool AddDelta(FileTree *package, const std::wstring &encoder, const std::wstring &name, const std::string &from,
              const std::string &to, std::string *output);
