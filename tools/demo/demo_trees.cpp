// demo_trees: the demonstration's installations, made by the test
// installation builder, and the check of what the installer made of one.
//
//   demo_trees make ORIGINAL TRANSLATED    a Sibelius 6.2 installation as shipped
//                                          and the same installation translated
//   demo_trees check INSTALLED TRANSLATED  exit 0 when INSTALLED is TRANSLATED
//                                          and the installation marker, byte for byte,
//                                          with the installation's backup beside them
//   demo_trees check-removed TARGET ORIGINAL
//                                          exit 0 when TARGET is ORIGINAL, byte for
//                                          byte, empty folders included
//
// The files are synthetic: only their layout and Sibelius.exe's version
// resource matter. Sibelius.exe is this program, which carries 6.2.0.88.
#include <windows.h>
#include <stdio.h>
#include <string>
#include "file_tree.h"
#include "installations.h"
#include "programs.h"

namespace {

// Managed files of a few hundred kilobytes, so that the deltas have
// something to do, and some more files in the language folders.
InstallationSize DemoSize()
{
    return {0, 200u << 10, 150u << 10, 50u << 10, 24, 1u << 20, 4};
}

int Fail(const std::string &message)
{
    fprintf(stderr, "demo_trees: %s\n", message.c_str());
    return 1;
}

int Make(const std::wstring &original, const std::wstring &translated)
{
    std::string program;
    if (!ReadBytes(ModulePath(), &program))
        return Fail("cannot read this program, the demo's Sibelius.exe");
    const FileTree shipped = SibeliusAsShipped(program, DemoSize());
    RemoveTree(original);
    RemoveTree(translated);
    if (!WriteTree(original, shipped))
        return Fail("cannot write " + Utf8(original));
    if (!WriteTree(translated, TranslationOf(shipped)))
        return Fail("cannot write " + Utf8(translated));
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

int Check(const std::wstring &installed, const std::wstring &translated, bool removed)
{
    if (!IsFolder(installed) || !IsFolder(translated))
        return Fail("no such folder: " + Utf8(IsFolder(installed) ? translated : installed));
    if (removed)
        return Compare(ReadTree(translated), ReadTree(installed));
    // The backup, which the tests compare whole, need only be there.
    const std::wstring backup = std::wstring(kBackupFolderName) + L"\\";
    const FileTree actual = ReadTree(installed);
    if (!actual.count(backup))
        return Fail("no backup in " + Utf8(installed));
    return Compare(Overlay(ReadTree(translated), {{kMarkerName, kMarkerBytes}}), Without(actual, backup));
}

} // namespace

int wmain(int argc, WCHAR **argv)
{
    std::wstring command = argc == 4 ? argv[1] : L"";
    if (command == L"make")
        return Make(argv[2], argv[3]);
    if (command == L"check" || command == L"check-removed")
        return Check(argv[2], argv[3], command == L"check-removed");
    fprintf(stderr, "usage: demo_trees make ORIGINAL TRANSLATED | check INSTALLED TRANSLATED | "
                    "check-removed TARGET ORIGINAL\n");
    return 2;
}
