// What the Install button does.
#pragma once

// How an installation ended, for the window (whether Install may be offered
// again) and for the unattended mode's exit code.
enum class InstallResult {
    Installed,       // the translation is in place
    NothingChanged,  // stopped before the first change; may be tried again
    RolledBack,      // failed, and the target is back as it was
    Incomplete,      // failed, and not everything could be put back
};

InstallResult RunInstall();
bool PrepareLanguageFolder();
bool CopyPackageFiles();
