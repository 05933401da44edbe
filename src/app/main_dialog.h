// The main dialog: its procedure and the log sink that shows the transcript.
#pragma once
#include <windows.h>

INT_PTR CALLBACK MainDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Moves the focus and the default-button highlight to Exit.
void FocusExitButton();

// Connects the progress log to the dialog's log control.
void AttachLogToDialog();

// The summary under the start-up checks; disables Install when not ready.
void ShowStartupResult(bool ready);
