#include "app/startup.h"
#include "checks/install_paths.h"
#include "checks/integrity.h"
#include "checks/marker.h"
#include "checks/package.h"
#include "checks/target.h"
#include "checks/version.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/progress_log.h"
#include "common/product.h"
#include "common/state.h"
#include "common/window_texts.h"
#include "install/backup.h"
#include "install/install.h"
#include "install/removal.h"

// The format and seven small numbers always fit; wsprintfW itself stops at
// 1024 characters.
static_assert(COUNTOF(kAboutFormat) + 7 * 8 < COUNTOF(AboutText), "About text fits its buffer");

void FormatAboutText()
{
    wsprintfW(AboutText, kAboutFormat, kTargetVersion[0], kTargetVersion[1], kTargetVersion[2],
              kTargetVersion[3], kInstallerVersion[0], kInstallerVersion[1], kInstallerVersion[2]);
}

namespace {

// The marker's check, which passes for an update: the lines of both
// versions, or of the newer one installed. The same translation installed is
// the end of the start-up, as before. A package whose record of its version
// is damaged could be either: its check of the files says so.
StartupResult CheckInstalled()
{
    // Compared where the translation is installed with a backup that can
    // give Sibelius 6 back, and the backup's record of its version reads
    // whole; otherwise the marker check stops the start-up, as it did before
    // translations had versions.
    TranslationVersion installed, package;
    bool usable = HasUsableBackup();
    bool isInstalled = usable && ReadInstalledVersion(&installed), packageRead = ReadPackageVersion(&package);
    int order = isInstalled && packageRead ? CompareVersions(package, installed) : 0;
    WCHAR from[kVersionChars], to[kVersionChars], line[2 * kVersionChars + 128];
    FormatVersion(installed, from);
    FormatVersion(package, to);
    if (isInstalled && (order > 0 || !packageRead)) {
        BeginStep(MSG_CHECK_MARKER);
        AppendLine(StepOk);
        if (packageRead) {
            if (installed.known)
                wsprintfW(line, MSG_UPDATE_FROM(L"%s", L"%s"), from, to);
            else
                wsprintfW(line, MSG_UPDATE_UNVERSIONED(L"%s"), to);
            AppendLine(line);
        }
        ShippedFiles shipped;
        shipped.Load();
        return CheckIntegrity(&shipped) ? StartupResult::UpdateReady : StartupResult::NotReady;
    }
    if (order < 0) {
        BeginStep(MSG_CHECK_MARKER);
        AppendLine(StepFailed);
        wsprintfW(line, MSG_NEWER_INSTALLED(L"%s"), from);
        AppendLine(line);
        AppendLine(MSG_HOW_TO_REMOVE);
        return StartupResult::AlreadyInstalled;
    }
    if (!CheckNotInstalled()) {
        // Said only where the backup could give Sibelius 6 back.
        if (usable)
            AppendLine(MSG_HOW_TO_REMOVE);
        return StartupResult::AlreadyInstalled;
    }
    return CheckIntegrity() ? StartupResult::Ready : StartupResult::NotReady;
}

} // namespace

StartupResult RunStartup(bool removal, const WCHAR *targetFolder)
{
    bool packageFound = DetermineSetupDir();
    FormatAboutText();
    // Without its own folder the installer would look for its package at the
    // root of the current drive; nothing could be checked against it there.
    // A removal needs no package.
    if ((!packageFound && !removal) || !(targetFolder[0] ? LocateTargetAt(targetFolder) : LocateTarget()))
        return StartupResult::NotReady;
    // An installation or a removal cut short is seen to its end first: the
    // checks after it judge the target as it is again.
    // A removal asked for and finished here is what was asked for.
    if (!RecoverInterruptedInstall())
        return StartupResult::RecoveryFailed;
    switch (RecoverInterruptedRemoval()) {
    case RemovalRecovery::Stopped:
        return StartupResult::RecoveryFailed;
    case RemovalRecovery::Finished:
        if (removal)
            return StartupResult::RemovalFinished;
        break;
    case RemovalRecovery::None:
        break;
    }
    if (removal) {
        switch (CheckRemovable()) {
        case RemovalCheck::Ready:
            return StartupResult::Ready;
        case RemovalCheck::NotInstalled:
            return StartupResult::NotInstalled;
        case RemovalCheck::NoBackup:
        case RemovalCheck::NoRights:
        case RemovalCheck::Unsafe:
            break;
        }
        return StartupResult::NotReady;
    }
    if (!CheckTargetVersion())
        return StartupResult::NotReady;
    return CheckInstalled();
}

void AppendStartupSummary(StartupResult result)
{
    if (result == StartupResult::RemovalFinished) {
        AppendRemovedSummary();
        return;
    }
    bool ready = result == StartupResult::Ready || result == StartupResult::UpdateReady;
    AppendLine(L"");
    AppendLine(ready ? MSG_READY : MSG_NOT_READY);
    AppendLine(L"");
}
