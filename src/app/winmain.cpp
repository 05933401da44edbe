// The installer's entry point: one modeless dialog and its message loop.
#include <windows.h>
#include "app/main_dialog.h"
#include "app/startup.h"
#include "common/handles.h"
#include "common/product.h"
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

// How long a second copy looks for the first one's window, which the first
// creates only after taking the mutex.
constexpr DWORD kFindFirstWindowMs = 10000;

// False when another copy runs in this logon session, from whichever package:
// its window is brought to the front instead. A copy that ends while this one
// looks for its window hands the mutex over, and this one runs after all; its
// window, hidden by then, is not taken for a running one.
static bool IsOnlyInstance(const ObjectHandle &mutex, bool createdIt)
{
    if (!mutex.IsValid() || createdIt)
        return true;
    for (DWORD start = GetTickCount();; Sleep(50)) {
        HWND first = FindWindowW(L"#32770", kInstallerCaption);
        if (first && IsWindowVisible(first)) {
            if (IsIconic(first))
                ShowWindow(first, SW_RESTORE);
            SetForegroundWindow(first);
            return false;
        }
        DWORD wait = WaitForSingleObject(mutex.Get(), 0);
        if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED)
            return true;
        if (GetTickCount() - start >= kFindFirstWindowMs)
            return false;
    }
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    RestrictDllSearch();

    // Held until the process ends. Checked before any window exists, so that
    // a second copy shows nothing of its own.
    ObjectHandle instanceMutex(CreateMutexW(nullptr, TRUE, kInstanceMutexName));
    bool createdIt = GetLastError() != ERROR_ALREADY_EXISTS;
    if (!IsOnlyInstance(instanceMutex, createdIt))
        return 0;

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
