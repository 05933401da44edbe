/*
 * Holds the process-wide variables and fills both folders through ComposePath, whose result tells
 * whether the path fit.
 */
#include "common/state.h"
#include "common/paths.h"

HWND MainDialog;
WCHAR SetupDir[MAX_PATH];
WCHAR TargetDir[MAX_PATH];
WCHAR AboutText[512];

bool SetSetupDir(const WCHAR *path)
{
    return ComposePath(SetupDir, L"%s", path);
}

bool SetTargetDir(const WCHAR *path)
{
    return ComposePath(TargetDir, L"%s", path);
}
