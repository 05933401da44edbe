// What runs once the window is visible (or at once, without a window):
// package location, About text and the four checks, stopping at the first one
// that fails.
#pragma once

// How start-up ended. The unattended mode's exit code tells the marker check
// apart from the others: "already installed" asks nothing of whoever runs it.
enum class StartupResult {
    Ready,             // every check passed: Install may run
    NotReady,          // a check failed; nothing was changed
    AlreadyInstalled,  // the marker check failed: this installer has been applied
    RecoveryFailed,    // an interrupted installation could not be fully undone
};

StartupResult RunStartup();
void FormatAboutText();

// The summary under the checks' lines, shown and written alike.
void AppendStartupSummary(bool ready);
