// Process-wide state. Each item has exactly one writer, named beside it, which
// fills it at start-up; everything else only reads it. Nothing else is global
// apart from the progress log's text (app/progress_log.cpp).
#pragma once
#include <windows.h>

extern HWND MainDialog;             // wWinMain, when the dialog is created
extern WCHAR SetupDir[MAX_PATH];    // DetermineSetupDir: the package folder
extern WCHAR TargetDir[MAX_PATH];   // LocateTarget: the Sibelius 6 folder
extern WCHAR AboutText[512];        // RunStartup
