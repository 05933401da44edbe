#include "app/startup.h"
#include "checks/integrity.h"
#include "checks/marker.h"
#include "checks/package.h"
#include "checks/target.h"
#include "common/paths.h"
#include "common/state.h"
#include <stdio.h>

void FormatAboutText()
{
    _snwprintf(AboutText, COUNTOF(AboutText) - 1,
               L"Русский перевод для Sibelius %d.%d.%d.%d\nВерсия %d.%d.%d\n"
               L"Перевод и установщик подготовлены командой русской локализации, 2026",
               kTargetVersion[0], kTargetVersion[1], kTargetVersion[2], kTargetVersion[3],
               kInstallerVersion[0], kInstallerVersion[1], kInstallerVersion[2]);
    AboutText[COUNTOF(AboutText) - 1] = 0;
}

bool RunStartup()
{
    bool packageFound = DetermineSetupDir();
    FormatAboutText();
    // Without its own folder the installer would look for its package at the
    // root of the current drive; nothing could be checked against it there.
    return packageFound && LocateTarget() && CheckTargetVersion() && CheckNotInstalled() &&
           CheckIntegrity();
}
