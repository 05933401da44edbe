#include "common/state.h"

HWND MainDialog;
WCHAR SetupDir[MAX_PATH];
WCHAR TargetDir[MAX_PATH];
WCHAR AboutText[512];
