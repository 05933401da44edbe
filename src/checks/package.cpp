#include "checks/package.h"
#include "common/state.h"

const WCHAR *const ManagedFiles[] = {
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

// TODO(package): command line split and module-path fallback.
bool FolderOfProgramPath(const WCHAR *, WCHAR *folder, size_t)
{
    folder[0] = 0;
    return false;
}

void DetermineSetupDir()
{
    SetupDir[0] = 0;
}
