#include "checks/package.h"
#include "checks/install_paths.h"
#include "common/handles.h"
#include "common/paths.h"
#include "common/state.h"
#include <shellapi.h>

bool ComposePatchedFile(size_t index, PatchedFile *file)
{
    file->index = index;
    file->name = ManagedFiles[index];
    return ComposeInstallPath<InstallPath::Delta>(file->delta, file->name) &&
           ComposeInstallPath<InstallPath::Slot>(file->slot, file->name) &&
           ComposeInstallPath<InstallPath::ManagedFile>(file->target, file->name);
}

bool FolderOfProgramPath(const WCHAR *programPath, WCHAR *folder, size_t folderChars)
{
    if (folderChars > 0)
        folder[0] = 0;
    size_t cut = wcslen(programPath);
    while (cut > 1 && programPath[cut - 1] != L'\\')
        cut--;
    // A backslash in first place would leave an empty folder, which the
    // package paths would turn into the root of the current drive.
    if (cut <= 1)
        return false;
    cut--;
    if (cut >= folderChars)
        return false;
    memcpy(folder, programPath, cut * sizeof(WCHAR));
    folder[cut] = 0;
    return true;
}

// The folder of the program path exactly as it was typed, so that a package
// started as .\setup.exe is found relative to the current folder.
static bool FolderOfFirstArgument(const WCHAR *commandLine, WCHAR *folder, size_t folderChars)
{
    int argc = 0;
    LPWSTR *argv = CommandLineToArgvW(commandLine, &argc);
    if (!argv)
        return false;
    // A program path that does not fit a path buffer whole is not cut short
    // into some other folder.
    bool ok = argc > 0 && wcslen(argv[0]) < kPathChars &&
              FolderOfProgramPath(argv[0], folder, folderChars);
    LocalFree(argv);
    return ok;
}

// The folder of the running program's own file. The buffer takes the longest
// path Windows can report, so that only the folder itself has to fit.
static bool FolderOfModule(WCHAR *folder, size_t folderChars)
{
    constexpr DWORD kModuleChars = 32768;
    HeapBlock block(kModuleChars * sizeof(WCHAR));
    WCHAR *path = static_cast<WCHAR *>(block.Get());
    if (!path)
        return false;
    DWORD len = GetModuleFileNameW(nullptr, path, kModuleChars);
    if (len == 0 || len >= kModuleChars)
        return false;
    return FolderOfProgramPath(path, folder, folderChars);
}

bool SetupDirFromCommandLine(const WCHAR *commandLine, WCHAR *folder, size_t folderChars)
{
    return FolderOfFirstArgument(commandLine, folder, folderChars) ||
           FolderOfModule(folder, folderChars);
}

bool DetermineSetupDir()
{
    WCHAR folder[kPathChars];
    return SetupDirFromCommandLine(GetCommandLineW(), folder, COUNTOF(folder)) && SetSetupDir(folder);
}
