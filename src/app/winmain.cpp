// The installer's entry point: the command line, the removal's handover from
// the backup's setup.exe, the one-copy rule, then either one modeless dialog
// and its message loop or the unattended run.
#include <windows.h>
#include "app/command_line.h"
#include "app/elevation.h"
#include "app/handover.h"
#include "app/log_file.h"
#include "app/main_dialog.h"
#include "app/startup.h"
#include "app/unattended.h"
#include "checks/target.h"
#include "common/handles.h"
#include "common/faults.h"
#include "common/product.h"
#include "common/state.h"
#include "common/system_dll.h"
#include "resource.h"

// Windows looks for a DLL in the program's own folder first, and users start
// the installer from Downloads, where anything may lie. Restrict loading to
// the system folder before any DLL is loaded on the program's behalf.
static void RestrictDllSearch()
{
    NewerKernel32 kernel = FindNewerKernel32();
    if (kernel.SetSearchPathMode)
        kernel.SetSearchPathMode(BASE_SEARCH_PATH_ENABLE_SAFE_SEARCHMODE | BASE_SEARCH_PATH_PERMANENT);
    SetDllDirectoryW(L"");
    if (kernel.SetDefaultDllDirectories && kernel.SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return;
    // Windows XP to 7 without the update that brought SetDefaultDllDirectories
    // still search the program's folder first. The DLLs that the dialog
    // manager and the shell ask for by name are loaded from the system folder
    // now, so that those requests find them already loaded.
    static const WCHAR *const loadedByName[] = {
        L"uxtheme.dll", L"dwmapi.dll", L"cryptbase.dll", L"userenv.dll", L"propsys.dll",
        L"apphelp.dll", L"oleacc.dll", L"clbcatq.dll", L"setupapi.dll",
    };
    for (const WCHAR *name : loadedByName)
        LoadSystemDll(name);
}

// The one-copy mutex, taken for this copy when no other holds it; `createdIt`
// tells which. It has no DACL, so that every account may open it: made by a
// copy run as SYSTEM (a deployment agent's /S), it would otherwise admit only
// SYSTEM and administrators, and a user's copy, refused, would run beside
// that one. Opened for waiting only, a right that a service's integrity
// level does not withhold from a user's process either.
static ObjectHandle CreateInstanceMutex(bool *createdIt)
{
    NewerKernel32 kernel = FindNewerKernel32();
    SECURITY_DESCRIPTOR anyone;
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), &anyone, FALSE};
    SECURITY_ATTRIBUTES *everyone = nullptr;
    if (InitializeSecurityDescriptor(&anyone, SECURITY_DESCRIPTOR_REVISION) &&
        SetSecurityDescriptorDacl(&anyone, TRUE, nullptr, FALSE))
        everyone = &attributes;
    // Windows XP has neither the rights to ask for nor integrity levels to
    // withhold them: there the mutex is opened with every right.
    auto create = [&kernel](SECURITY_ATTRIBUTES *security, const WCHAR *name) {
        if (kernel.CreateMutexExW)
            return kernel.CreateMutexExW(security, name, kCreateMutexInitialOwner, SYNCHRONIZE);
        return CreateMutexW(security, TRUE, name);
    };
    HANDLE mutex = everyone ? create(everyone, kInstanceMutexName) : nullptr;
    // Where the global namespace is refused (a sandbox), one copy per logon
    // session is what is left.
    if (!mutex)
        mutex = create(nullptr, kLocalInstanceMutexName);
    *createdIt = GetLastError() != ERROR_ALREADY_EXISTS;
    return ObjectHandle(mutex);
}

// How long a second copy looks for the first one's window, which the first
// creates only after taking the mutex.
constexpr DWORD kFindFirstWindowMs = 10000;

// False when another copy runs on this machine, from whichever package: its
// window is brought to the front instead. A copy that ends while this one
// looks for its window hands the mutex over, and this one runs after all; its
// window, hidden by then, is not taken for a running one. An unattended copy
// has no window, nor has one in another session for this one to find.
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

// An unattended copy waits for the one running, however long a user leaves
// its window open or an installation takes, up to this.
constexpr DWORD kWaitForFirstUnattendedMs = 60 * 60 * 1000;

// False when another copy still holds the mutex after that long.
static bool WaitForOtherInstance(const ObjectHandle &mutex, bool createdIt)
{
    if (!mutex.IsValid() || createdIt)
        return true;
    // Abandoned: the other copy was ended midway, which start-up undoes.
    DWORD wait = WaitForSingleObject(mutex.Get(), InstanceWaitMs(kWaitForFirstUnattendedMs));
    return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

// setup.exe's icon at the size the two metrics name. Not a shared one: the
// system finds a shared icon by its name alone, whatever size is asked for,
// so the second size would come back as the first.
static HICON LoadSetupIcon(HINSTANCE instance, int widthMetric, int heightMetric)
{
    return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_SETUP), IMAGE_ICON,
                                         GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric), 0));
}

// The unattended run, or the window and its message loop; the exit code.
static int RunLogged(HINSTANCE instance, const Options &options, int showCommand)
{
    if (options.silent)
        return RunUnattended(options.uninstall, options.target);

    // A dialog has no icon of its own: the title bar and the taskbar button
    // show setup.exe's, each drawn at its own size, held as long as the
    // window is shown.
    IconHandle bigIcon(LoadSetupIcon(instance, SM_CXICON, SM_CYICON));
    IconHandle smallIcon(LoadSetupIcon(instance, SM_CXSMICON, SM_CYSMICON));
    MainDialog = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainDialogProc, 0);
    if (!MainDialog)
        return 0;
    SendMessageW(MainDialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon.Get()));
    SendMessageW(MainDialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon.Get()));
    DialogLogView dialogLog;
    AttachLogView(&dialogLog);
    if (options.uninstall)
        OfferRemoval();
    ShowWindow(MainDialog, showCommand);
    UpdateWindow(MainDialog);

    ShowStartupResult(RunStartup(options.uninstall, options.target));

    MSG msg = {};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(MainDialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    DetachLogViews();
    return static_cast<int>(msg.wParam);
}

// The run itself, once the command line is understood: the one-copy rule,
// the log file, then the unattended run or the window.
static int RunInstaller(HINSTANCE instance, const Options &options, int showCommand)
{
    // Held until the process ends. Checked before any window exists, so that
    // a second copy shows nothing of its own.
    bool createdIt = false;
    ObjectHandle instanceMutex = CreateInstanceMutex(&createdIt);
    if (options.silent ? !WaitForOtherInstance(instanceMutex, createdIt) : !IsOnlyInstance(instanceMutex, createdIt))
        return options.silent ? ExitAnotherRunning : ExitInstalled;

    // Created only once this copy runs: a waiting copy would otherwise empty
    // the log of the one before it.
    FileLogView logFile;
    if (options.log[0]) {
        if (!logFile.Open(options.log)) {
            if (!options.silent)
                ShowLogFileError(options.log);
            return ExitLogFile;
        }
        // The Sibelius folder as the start-up will look for it, named before
        // the transcript that says whether it was found.
        logFile.WriteHeader(FindTargetQuietly(options.target) ? TargetDir : L"");
        AttachLogView(&logFile);
    }
    int code = RunLogged(instance, options, showCommand);
    logFile.End(code);
    return code;
}

// Whether a window this process shows can be seen: not in a service's window
// station, nor as SYSTEM started by a deployment agent with no user's
// desktop, where a window or message box would wait for a click that never
// comes. Where the system cannot tell, it can.
static bool DesktopVisible()
{
    if (DesktopHidden())
        return false;
    USEROBJECTFLAGS flags = {};
    HWINSTA station = GetProcessWindowStation();
    return !station || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof(flags), nullptr) ||
           (flags.dwFlags & WSF_VISIBLE);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    RestrictDllSearch();

    Options options;
    bool understood = ParseOptions(GetCommandLineW(), &options);
    // Where nobody could see the window, the run is what /S makes it.
    if (!DesktopVisible())
        options.silent = true;
    if (!understood || options.usage) {
        if (!options.silent)
            ShowUsage(options.wrong);
        return understood ? ExitInstalled : ExitUsage;
    }

    RemoveEndedCopies();
    // A removal without the rights it needs starts again elevated first.
    // The backup's own setup.exe hands a removal over to a copy of itself
    // before it takes the one-copy mutex or creates the log: the copy does.
    // Where no copy can be made it removes in place.
    // Either way it works on the Sibelius folder that holds its backup,
    // whatever the registry says. Started from the backup without /LOG, as
    // "Programs and Features" starts it, it logs to the temporary folder.
    ExitCode handedOver = ExitRemoved;
    FirstCopy first;
    if (options.handover[0] || options.target[0]) {
        if (!options.uninstall || !options.handover[0] || !options.target[0] ||
            !TakeHandover(options.handover, &first))
            return ExitUsage;
    } else if (options.uninstall) {
        bool fromBackup = RunsFromBackup(options.target);
        // Given to the elevated copy or the one handed over to, so that one
        // process writes it, all of it. Where there is no temporary folder
        // the removal goes on without a log, as before.
        if (fromBackup && !options.log[0] && !DefaultRemovalLog(options.log))
            options.log[0] = 0;
        ExitCode elevatedCode = ExitRemoved;
        if (RunElevatedIfNeeded(options, &elevatedCode))
            return elevatedCode;
        if (fromBackup && HandOver(options, &handedOver))
            return handedOver;
    }

    int code = RunInstaller(instance, options, showCommand);

    // The removal handed over by the backup's setup.exe is over, with the
    // window or without: that copy may end now, and its file go.
    if (options.handover[0])
        ReleaseFirstCopy(&first, code);
    return code;
}
