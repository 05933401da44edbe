#include "app/unattended.h"
#include "install/removal.h"

ExitCode ExitCodeAfterStartup(StartupResult result)
{
    switch (result) {
    case StartupResult::AlreadyInstalled:
        return ExitAlreadyInstalled;
    case StartupResult::NotInstalled:
        return ExitNothingToRemove;
    case StartupResult::RemovalFinished:
        return ExitRemoved;
    case StartupResult::RecoveryFailed:
        return ExitIncomplete;
    case StartupResult::Ready:
    case StartupResult::UpdateReady:
    case StartupResult::NotReady:
        break;
    }
    return ExitNotReady;
}

ExitCode ExitCodeAfterInstall(InstallResult result)
{
    switch (result) {
    case InstallResult::Installed:
        return ExitInstalled;
    case InstallResult::Incomplete:
        return ExitIncomplete;
    case InstallResult::FileInUse:
        return ExitFileInUse;
    // Nothing to undo: as when a check fails.
    case InstallResult::NothingChanged:
        return ExitNotReady;
    case InstallResult::RolledBack:
        break;
    }
    return ExitRolledBack;
}

ExitCode ExitCodeAfterRemoval(RemovalResult result)
{
    switch (result) {
    case RemovalResult::Removed:
        return ExitRemoved;
    case RemovalResult::Incomplete:
        return ExitRemovalIncomplete;
    case RemovalResult::FileInUse:
        return ExitFileInUse;
    case RemovalResult::NothingChanged:
        break;
    }
    // Unlike an installation that changed nothing, which gives ExitNotReady, a removal has its own
    // code for this.
    return ExitCannotRemove;
}

ExitCode RunUnattended(bool removal, const WCHAR *targetFolder)
{
    StartupResult startup = RunStartup(removal, targetFolder);
    AppendStartupSummary(startup);
    if (startup == StartupResult::UpdateReady)
        return ExitCodeAfterInstall(RunUpdate());
    if (startup != StartupResult::Ready)
        return ExitCodeAfterStartup(startup);
    return removal ? ExitCodeAfterRemoval(RunRemoval()) : ExitCodeAfterInstall(RunInstall());
}
