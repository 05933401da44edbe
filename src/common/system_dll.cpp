#include "common/system_dll.h"
#include "common/paths.h"

HMODULE LoadSystemDll(const WCHAR *name)
{
    WCHAR dir[kPathChars], path[kPathChars];
    UINT len = GetSystemDirectoryW(dir, COUNTOF(dir));
    if (len == 0 || len >= COUNTOF(dir))
        return nullptr;
    if (!ComposePath(path, L"%s\\%s", dir, name))
        return nullptr;
    // The altered search path makes the DLL's own imports resolve from the
    // system folder as well.
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
