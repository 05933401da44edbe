// What runs once the window is visible (or at once, without a window):
// package location, About text and the four checks, stopping at the first one
// that fails; or, to remove the translation, the removal's checks.
#pragma once
#include <windows.h>

// How start-up ended. The unattended mode's exit code tells the marker check
// apart from the others: "already installed" asks nothing of whoever runs it.
enum class StartupResult {
    Ready,             // every check passed: Install may run
    UpdateReady,       // every check passed, an older translation installed: the update may run
    NotReady,          // a check failed; nothing was changed
    AlreadyInstalled,  // the marker check failed: this translation, or a newer one, is installed
    RecoveryFailed,    // an interrupted installation could not be fully undone
    NotInstalled,      // removal: the translation is not installed, nothing to remove
    RemovalFinished,   // removal: a removal cut short was finished, nothing is left to do
};

// With `removal` the checks of a removal: Sibelius 6 found, anything cut short
// finished, and the translation installed with a usable backup. Sibelius 6 is
// where the registry says, or in `targetFolder` unless that is empty: the
// backup's own setup.exe works on the folder that holds the backup.
StartupResult RunStartup(bool removal = false, const WCHAR *targetFolder = L"");
void FormatAboutText();

// The summary under the checks' lines, shown and written alike: ready or
// not, or the removal's own when start-up finished one.
void AppendStartupSummary(StartupResult result);
