/* A DLL planted beside setup.exe under the name of a system DLL. It does
   nothing but leave a trace when loaded: a file named after itself, with
   ".loaded" appended, in the folder named by SIBRU_PLANTED_LOG. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved)
{
    WCHAR path[MAX_PATH], module[MAX_PATH];
    const WCHAR *name, *p;
    DWORD len;
    HANDLE file;

    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    len = GetEnvironmentVariableW(L"SIBRU_PLANTED_LOG", path, MAX_PATH);
    if (len == 0 || len >= MAX_PATH)
        return TRUE;
    if (!GetModuleFileNameW(self, module, MAX_PATH))
        return TRUE;
    name = module;
    for (p = module; *p; p++)
        if (*p == L'\\')
            name = p + 1;
    if (len + 1 + lstrlenW(name) + 7 >= MAX_PATH)
        return TRUE;
    lstrcatW(path, L"\\");
    lstrcatW(path, name);
    lstrcatW(path, L".loaded");
    file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return TRUE;
}
