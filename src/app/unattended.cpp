#include "app/unattended.h"

ExitCode ExitCodeAfterStartup(StartupResult result)
{
    switch (result) {
    case StartupResult::AlreadyInstalled:
        return ExitAlreadyInstalled;
    case StartupResult::RecoveryFailed:
        return ExitIncomplete;
    case StartupResult::Ready:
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
    // Stopped before the first change: the target is as it was, as after a rollback.
    case InstallResult::NothingChanged:
    case InstallResult::RolledBack:
        break;
    }
    return ExitRolledBack;
}

ExitCode RunUnattended()
{
    StartupResult startup = RunStartup();
    AppendStartupSummary(startup == StartupResult::Ready);
    if (startup != StartupResult::Ready)
        return ExitCodeAfterStartup(startup);
    return ExitCodeAfterInstall(RunInstall());
}
