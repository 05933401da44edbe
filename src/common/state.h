// Process-wide state. Each item has exactly one writer, named beside it, which
// fills it at start-up; everything else only reads it. Nothing else is global
// apart from the progress log's text and sinks (common/progress_log.cpp), the
// busy pump and the work beside a long step (common/busy.cpp), where the
// changes note a failure
// (common/changes.cpp, set by whoever owns the failure: the transaction, an
// unfinished installation's undo) and the window's installer state
// (app/main_dialog.cpp).
#pragma once
#include <windows.h>

extern HWND MainDialog;             // wWinMain, when the dialog is created
extern WCHAR SetupDir[MAX_PATH];    // DetermineSetupDir, through SetSetupDir: the package folder
extern WCHAR TargetDir[MAX_PATH];   // LocateTarget (FindTargetQuietly before it), through SetTargetDir: the Sibelius 6 folder
extern WCHAR AboutText[512];        // RunStartup

// The one way to fill the two folders (tools and tests that play the
// installer's part use them too). False, leaving the folder empty, when the
// path does not fit: it is never cut short into another folder.
bool SetSetupDir(const WCHAR *path);
bool SetTargetDir(const WCHAR *path);
