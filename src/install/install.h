// What the Install button does, and what the next start does with an
// installation that was cut short.
#pragma once
#include <windows.h>

// How an installation ended, for the window (whether Install may be offered
// again) and for the unattended mode's exit code.
enum class InstallResult {
    Installed,       // the translation is in place
    NothingChanged,  // stopped before the first change; may be tried again
    FileInUse,       // stopped by a file another program holds, before the first change or with every change undone
    RolledBack,      // failed, and the target is back as it was
    Incomplete,      // failed, and not everything could be put back
};

// Whether an installation is entered in "Programs and Features": the package
// builder's trial installation stays out of the registry.
enum class Registration { Registered, Trial };

// The whole installation as one transaction: the three steps, the marker,
// the entry in "Programs and Features" unless it is a trial, and on any
// failure every change undone.
InstallResult RunInstall(Registration registration = Registration::Registered);

// The update: the translation installed, older than this package's, replaced
// by it in one transaction, as RunInstall's. Ends as an installation does.
InstallResult RunUpdate();

// The start-up step that finds an installation cut short (the installer was
// ended, or the power failed) and undoes it, or finishes its clean-up when it
// had already completed. Writes nothing when there is none.
bool RecoverInterruptedInstall();

// Builds a new language folder at `spanish` (which must not exist): a copy of
// `english` whose Plugins folder is empty. The package builder uses it too.
bool RebuildLanguageFolder(const WCHAR *english, const WCHAR *spanish);
