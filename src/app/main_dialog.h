// The main dialog: its procedure and the log sink that shows the transcript.
#pragma once
#include <windows.h>

INT_PTR CALLBACK MainDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Connects the progress log to the dialog's log control.
void AttachLogToDialog();

// The summary under the start-up checks; offers Install when ready, and moves
// the focus to Install or to Exit.
void ShowStartupResult(bool ready);
