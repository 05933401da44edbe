// setup.exe /S: start-up and, if it passes, Install (or with /UNINSTALL the
// removal), without a window; the exit code tells how it ended.
#pragma once
#include "app/command_line.h"
#include "app/startup.h"
#include "install/install.h"
#include "install/removal.h"

// Runs both and returns the exit code. Nothing is shown: no pump is
// installed, so Install's waits only wait.
ExitCode RunUnattended(bool removal, const WCHAR *targetFolder = L"");

ExitCode ExitCodeAfterStartup(StartupResult result);   // for any result but the two ready ones
ExitCode ExitCodeAfterInstall(InstallResult result);   // an update's too
ExitCode ExitCodeAfterRemoval(RemovalResult result);
