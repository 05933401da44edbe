/*
 * Finds system DLLs and optional kernel32.dll functions at run time. LoadSystemDll builds a full
 * path before it loads, while FindNewerKernel32 fills a table of pointers through Find and
 * FindProc, which turn a missing module or export into null, so a caller tests a pointer before it
 * calls through it.
 */
#include "common/system_dll.h"
#include "common/faults.h"
#include "common/paths.h"

HMODULE LoadSystemDll(const WCHAR *name)
{
    WCHAR dir[kPathChars], path[kPathChars];
    UINT len = GetSystemDirectoryW(dir, COUNTOF(dir));
    // When the buffer is too small, the call returns the size it needs and leaves no usable path,
    // hence the upper check.
    if (len == 0 || len >= COUNTOF(dir))
        return nullptr;
    if (!ComposePath(path, L"%s\\%s", dir, name))
        return nullptr;
    // The altered search path makes the DLL's own imports resolve from the
    // system folder as well.
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

static FARPROC FindProc(HMODULE dll, const char *name)
{
    return dll ? GetProcAddress(dll, name) : nullptr;
}

template <typename Fn>
static inline void Find(HMODULE dll, const char *name, Fn *fn)
{
    *fn = reinterpret_cast<Fn>(reinterpret_cast<void *>(FindProc(dll, name)));
}

NewerKernel32 FindNewerKernel32()
{
    NewerKernel32 kernel = {};
    // With a null module every lookup below gives null, so LikeWindowsXp() yields the same table
    // as a system without these functions.
    HMODULE dll = LikeWindowsXp() ? nullptr : GetModuleHandleW(L"kernel32.dll");
    Find(dll, "CreateMutexExW", &kernel.CreateMutexExW);
    Find(dll, "InitializeProcThreadAttributeList", &kernel.InitializeProcThreadAttributeList);
    Find(dll, "UpdateProcThreadAttribute", &kernel.UpdateProcThreadAttribute);
    Find(dll, "DeleteProcThreadAttributeList", &kernel.DeleteProcThreadAttributeList);
    Find(dll, "SetDefaultDllDirectories", &kernel.SetDefaultDllDirectories);
    Find(dll, "SetSearchPathMode", &kernel.SetSearchPathMode);
    Find(dll, "GetTempPath2W", &kernel.GetTempPath2W);
    return kernel;
}
