// The installer's entry point: one modeless dialog and its message loop.
#include <windows.h>
#include "app/main_dialog.h"
#include "app/startup.h"
#include "common/state.h"
#include "common/system_dll.h"
#include "resource.h"

// Windows looks for a DLL in the program's own folder first, and users start
// the installer from Downloads, where anything may lie. Restrict loading to
// the system folder before any DLL is loaded on the program's behalf.
static void RestrictDllSearch()
{
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesFn)(DWORD);
    typedef BOOL(WINAPI * SetSearchPathModeFn)(DWORD);
    auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
        reinterpret_cast<void *>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    auto setSearchMode = reinterpret_cast<SetSearchPathModeFn>(
        reinterpret_cast<void *>(GetProcAddress(kernel, "SetSearchPathMode")));
    if (setSearchMode)
        setSearchMode(BASE_SEARCH_PATH_ENABLE_SAFE_SEARCHMODE | BASE_SEARCH_PATH_PERMANENT);
    SetDllDirectoryW(L"");
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return;
    // Windows 7 without the update that brought SetDefaultDllDirectories
    // still searches the program's folder first. The DLLs that the dialog
    // manager and the shell ask for by name are loaded from the system folder
    // now, so that those requests find them already loaded.
    static const WCHAR *const loadedByName[] = {
        L"uxtheme.dll", L"dwmapi.dll", L"cryptbase.dll", L"userenv.dll", L"propsys.dll",
        L"apphelp.dll", L"oleacc.dll", L"clbcatq.dll", L"setupapi.dll",
    };
    for (const WCHAR *name : loadedByName)
        LoadSystemDll(name);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    RestrictDllSearch();

    MainDialog = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainDialogProc, 0);
    if (!MainDialog)
        return 0;
    AttachLogToDialog();
    ShowWindow(MainDialog, showCommand);
    UpdateWindow(MainDialog);

    ShowStartupResult(RunStartup());

    MSG msg = {};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(MainDialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return static_cast<int>(msg.wParam);
}
