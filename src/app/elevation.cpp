#include "app/elevation.h"
#include <shellapi.h>
#include "app/log_file.h"
#include "checks/install_paths.h"
#include "checks/target.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/progress_log.h"
#include "common/security.h"
#include "common/state.h"
#include "install/obstacles.h"

RightsStep DecideRights(const RightsFacts &facts)
{
    // Without a window nobody could answer the prompt; the elevated copy
    // does not ask again, whatever its rights turn out to be; where there is
    // no elevation to ask for, the removal says which rights it lacks.
    if (!facts.removal || facts.silent || facts.askedOnce || !facts.rightsMissing || !facts.canElevate)
        return RightsStep::Go;
    return RightsStep::Elevate;
}

// Whether what a removal changes may not be changed with this copy's rights.
// Only where there is a backup to remove: elsewhere the start-up has nothing
// to do that needs them, and says so.
static bool RemovalRightsMissing(const Options &options)
{
    WCHAR backup[kPathChars];
    Obstacle obstacle;
    return FindTargetQuietly(options.target) && ComposeInstallPath<InstallPath::BackupFolder>(backup) &&
           IsFolderAt(backup) && FindRemovalRightsObstacle(&obstacle);
}

// The options for the elevated copy: the removal, the log's path made
// absolute (its current folder may differ), and the mark that it was
// started elevated already.
static bool ElevatedParameters(const Options &options, WCHAR (&parameters)[kPathChars + 64])
{
    WCHAR log[kPathChars] = L"";
    if (options.log[0]) {
        DWORD chars = GetFullPathNameW(options.log, COUNTOF(log), log, nullptr);
        if (!chars || chars >= COUNTOF(log))
            return false;
    }
    return ComposePath(parameters, log[0] ? L"/UNINSTALL /%s \"/LOG=%s\"" : L"/UNINSTALL /%s", kElevatedOption, log);
}

// The user declined the prompt: one line in the log file, if there is one,
// between its header and its exit code.
static void ReportDeclined(const Options &options, ExitCode code)
{
    FileLogView logFile;
    if (options.log[0] && logFile.Open(options.log)) {
        logFile.WriteHeader(TargetDir);
        AttachLogView(&logFile);
        AppendLine(MSG_ELEVATION_DECLINED);
        DetachLogViews();
        logFile.End(code);
    }
}

bool RunElevatedIfNeeded(const Options &options, ExitCode *code)
{
    bool elevated = false;
    RightsFacts facts = {options.uninstall, options.silent, options.elevated, false, false};
    facts.canElevate = ReadElevation(&elevated) && !elevated;
    if (DecideRights(facts) == RightsStep::Go)
        return false;
    facts.rightsMissing = RemovalRightsMissing(options);
    if (DecideRights(facts) == RightsStep::Go)
        return false;

    WCHAR self[kPathChars], parameters[kPathChars + 64];
    DWORD chars = GetModuleFileNameW(nullptr, self, COUNTOF(self));
    if (!chars || chars >= COUNTOF(self) || !ElevatedParameters(options, parameters))
        return false;
    SHELLEXECUTEINFOW run = {};
    run.cbSize = sizeof(run);
    run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    run.lpVerb = L"runas";
    run.lpFile = self;
    run.lpParameters = parameters;
    run.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&run)) {
        if (GetLastError() != ERROR_CANCELLED)
            return false;
        *code = ExitCannotRemove;
        ReportDeclined(options, *code);
        return true;
    }
    ObjectHandle process(run.hProcess);
    DWORD exit = ExitCannotRemove;
    if (!process.IsValid() || WaitForSingleObject(process.Get(), INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.Get(), &exit))
        exit = ExitRemovalIncomplete;
    *code = static_cast<ExitCode>(exit);
    return true;
}
