// demo_trees: the demonstration's installations, made by the test
// installation builder, and the check of what the installer made of one.
//
//   demo_trees make ORIGINAL TRANSLATED NEWER
//                                          a Sibelius 6.2 installation as shipped,
//                                          the same installation translated, and
//                                          its translation's next version, which
//                                          changes one text (named on the output)
//   demo_trees save-entry FILE             the values of the translation's entry in
//                                          "Programs and Features", as an installation
//                                          that takes the entry over keeps them
//   demo_trees check INSTALLED TRANSLATED ORIGINAL PACKAGE [ENTRY]
//                                          exit 0 when INSTALLED is TRANSLATED with
//                                          the installation marker and the backup
//                                          that installing PACKAGE over ORIGINAL
//                                          leaves, byte for byte, empty folders
//                                          included, and the entry in "Programs and
//                                          Features" is the one it writes; ENTRY,
//                                          what save-entry saved before, is the
//                                          entry's values the backup keeps when the
//                                          installation took the entry over
//   demo_trees check-removed TARGET ORIGINAL
//                                          exit 0 when TARGET is ORIGINAL, byte for
//                                          byte, empty folders included
//
// The files are synthetic: only their layout and Sibelius.exe's version
// resource matter. Sibelius.exe is this program, which carries 6.2.0.88.
#include <windows.h>
#include <stdio.h>
#include <string>
#include "checks/version.h"
#include "install/uninstall_key.h"
#include "file_tree.h"
#include "installations.h"
#include "programs.h"
#include "target_registry.h"

namespace {

// Sibelius.exe is this program followed by this much more, which its
// translation changes.
constexpr uint64_t kProgramTail = 200u << 10;

// Managed files of a few hundred kilobytes, so that the deltas have
// something to do, and some more files in the language folders.
InstallationSize DemoSize(const std::string &program)
{
    return {program.size() + kProgramTail, 200u << 10, 150u << 10, 50u << 10, 24, 1u << 20, 4};
}

// Sibelius.exe translated as a real translation leaves it: its strings
// changed, its version resource still 6.2.0.88, which every start-up checks
// first, the update's too. The program's own bytes stay; what follows them,
// which Windows does not read as part of the program, is translated.
std::string TranslatedProgram(const std::string &program, const std::string &shipped)
{
    return shipped.substr(0, program.size()) + Translate(shipped.substr(program.size()));
}

// The text that the translation's next version corrects: a file of the
// package's files folder, so that the update has a file of the old
// translation to set aside and a different one to lay in its place.
const std::wstring kCorrectedText = kSpanish + L"Strings\\Menus.txt";
const char kCorrectedBytes[] = "Файл Правка Вид Заметки";

int Fail(const std::string &message)
{
    fprintf(stderr, "demo_trees: %s\n", message.c_str());
    return 1;
}

int Make(const std::wstring &original, const std::wstring &translated, const std::wstring &newer)
{
    std::string program;
    if (!ReadBytes(ModulePath(), &program))
        return Fail("cannot read this program, the demo's Sibelius.exe");
    const FileTree shipped = SibeliusAsShipped(program, DemoSize(program));
    const FileTree translation = Overlay(
        TranslationOf(shipped), {{L"Sibelius.exe", TranslatedProgram(program, shipped.at(L"Sibelius.exe"))}});
    for (const std::wstring &folder : {original, translated, newer})
        RemoveTree(folder);
    if (!WriteTree(original, shipped))
        return Fail("cannot write " + Utf8(original));
    if (!WriteTree(translated, translation))
        return Fail("cannot write " + Utf8(translated));
    if (!WriteTree(newer, Overlay(translation, {{kCorrectedText, kCorrectedBytes}})))
        return Fail("cannot write " + Utf8(newer));
    printf("The newer translation changes one text: %s\n", Utf8(kCorrectedText).c_str());
    return 0;
}

// Whether `actual` is `expected`; if not, what differs, on the output.
int Compare(const FileTree &expected, const FileTree &actual)
{
    if (actual == expected)
        return 0;
    fputs(DescribeDifferences(expected, actual).c_str(), stdout);
    return 1;
}

int SaveEntry(const std::wstring &file)
{
    HeapBlock saved(0);
    DWORD size = 0;
    if (!SaveUninstallValues(EntryScope::Machine, saved, &size))
        return Fail("cannot read the entry in Programs and Features");
    if (!WriteBytes(file, std::string(static_cast<const char *>(saved.Get()), size)))
        return Fail("cannot write " + Utf8(file));
    return 0;
}

int CheckRemoved(const std::wstring &target, const std::wstring &original)
{
    if (!IsFolder(target) || !IsFolder(original))
        return Fail("no such folder: " + Utf8(IsFolder(target) ? original : target));
    return Compare(ReadTree(original), ReadTree(target));
}

// The backup is foreseen from what the package installs over the original:
// the originals as the installation's steps found them, the installer's
// copy, the package's version and the list of what it created, and, where
// it took the entry in "Programs and Features" over (as an update does), the
// entry's values before, saved in the file `entryBefore`. Only the journal
// is read as it stands, with the numbers it gave the originals.
int CheckInstalled(const std::wstring &installed, const std::wstring &translated, const std::wstring &original,
                   const std::wstring &package, const std::wstring &entryBefore)
{
    for (const std::wstring &folder : {installed, translated, original, package}) {
        if (!IsFolder(folder))
            return Fail("no such folder: " + Utf8(folder));
    }
    const std::wstring versionFile = package + L"\\" + kVersionFileName;
    TranslationVersion version;
    if (!ReadVersionRecord(versionFile.c_str(), &version))
        return Fail("cannot read " + Utf8(versionFile));
    WCHAR versionText[kVersionChars];
    FormatVersion(version, versionText);
    std::string setup;
    if (!ReadBytes(package + L"\\" + kSetupName, &setup))
        return Fail("cannot read the package's " + Utf8(kSetupName));
    const FileTree shipped = ReadTree(original);
    FileTree expected =
        WithBackup(Overlay(ReadTree(translated), {{kMarkerName, kMarkerBytes}}), shipped,
                   AtPatchTime(shipped, ReadTree(FilesFolder(package))), installed, setup, Utf8(versionText));
    for (const JournalChange &change : ReadJournalAt(BackupFolder(installed) + L"\\" + kJournalName).changes) {
        if (change.kind != JournalKind::EntryTakenOver)
            continue;
        std::string values;
        if (entryBefore.empty() || !ReadBytes(entryBefore, &values))
            return Fail("the installation took an entry in Programs and Features over, and its values before "
                        "are not given");
        expected[BackupFolder(L"") + L"\\o" + std::to_wstring(change.number)] = values;
    }
    if (Compare(expected, ReadTree(installed)))
        return 1;
    const std::wstring entry = UninstallEntryText();
    const std::wstring written = UninstallEntryFor(installed, EstimatedKbIn(entry), Utf8(versionText));
    if (entry == written)
        return 0;
    printf("The entry in Programs and Features:\n%s\nnot as installing %s writes it:\n%s", Utf8(entry).c_str(),
           Utf8(package).c_str(), Utf8(written).c_str());
    return 1;
}

} // namespace

int wmain(int argc, WCHAR **argv)
{
    std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"make" && argc == 5)
        return Make(argv[2], argv[3], argv[4]);
    if (command == L"save-entry" && argc == 3)
        return SaveEntry(argv[2]);
    if (command == L"check" && (argc == 6 || argc == 7))
        return CheckInstalled(argv[2], argv[3], argv[4], argv[5], argc == 7 ? argv[6] : L"");
    if (command == L"check-removed" && argc == 4)
        return CheckRemoved(argv[2], argv[3]);
    fprintf(stderr, "usage: demo_trees make ORIGINAL TRANSLATED NEWER | save-entry FILE | "
                    "check INSTALLED TRANSLATED ORIGINAL PACKAGE [ENTRY] | check-removed TARGET ORIGINAL\n");
    return 2;
}
