// The main dialog: its procedure and the log sink that shows the transcript.
#pragma once
#include <windows.h>
#include "app/startup.h"
#include "common/progress_log.h"

INT_PTR CALLBACK MainDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Shows the progress log in the dialog's log control. Every append replaces
// the control's text and paints it at once: the steps run on the window's
// thread, and between the pump's turns no paint message is handled. Its
// owner attaches it, as the log file's attaches that one.
class DialogLogView : public LogView {
public:
    void Show(const WCHAR *text) override;
};

// Makes the Install button remove the translation, and say so.
void OfferRemoval();

// The summary under the start-up checks; offers Install when ready, and moves
// the focus to Install or to Exit. A removal that start-up finished leaves
// the window as a removal through it does.
void ShowStartupResult(StartupResult result);
