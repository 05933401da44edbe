#include "app/main_dialog.h"
#include "app/busy_pump.h"
#include "app/installer_state.h"
#include "app/startup.h"
#include "common/busy.h"
#include "common/messages.h"
#include "common/progress_log.h"
#include "common/state.h"
#include "common/window_texts.h"
#include "install/install.h"
#include "install/removal.h"
#include "resource.h"

namespace {

// The window's own state, changed only through EnterState.
InstallerState state = InstallerState::NotReady;
// What the Install button does.
enum class Run { Install, Update, Removal } run = Run::Install;

void ShowState(HWND dialog)
{
    EnableWindow(GetDlgItem(dialog, IDC_INSTALL), MayInstall(state));
    EnableWindow(GetDlgItem(dialog, IDC_EXIT), IsIdle(state));
    EnableWindow(GetDlgItem(dialog, IDC_ABOUT), IsIdle(state));
}

void EnterState(InstallerState next)
{
    state = next;
    ShowState(MainDialog);
}

// Moves the focus and the default-button highlight to the button.
void FocusButton(int id)
{
    SendMessageW(MainDialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(MainDialog, id)), TRUE);
}

void OnInstall()
{
    if (!MayInstall(state))
        return;
    EnterState(InstallerState::Installing);
    SetBusyPump(PumpWhileBusy);
    // The waits for the decoders wake only for messages that arrive while
    // they wait; what is queued already is handled now.
    PumpWhileBusy();
    InstallerState next = run == Run::Removal  ? StateAfterRemoval(RunRemoval())
                          : run == Run::Update ? StateAfterInstall(RunUpdate())
                                               : StateAfterInstall(RunInstall());
    SetBusyPump(nullptr);
    EnterState(next);
    FocusButton(MayInstall(state) ? IDC_INSTALL : IDC_EXIT);
}

} // namespace

void DialogLogView::Show(const WCHAR *text)
{
    HWND log = GetDlgItem(MainDialog, IDC_LOG);
    SendMessageW(log, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    // WM_SETTEXT shows the text from its top, but the line just added is the
    // news: the caret goes to the end and the control scrolls it into view.
    WPARAM end = wcslen(text);
    SendMessageW(log, EM_SETSEL, end, end);
    SendMessageW(log, EM_SCROLLCARET, 0, 0);
    UpdateWindow(MainDialog);
}

void OfferRemoval()
{
    run = Run::Removal;
    SetDlgItemTextW(MainDialog, IDC_INSTALL, MSG_REMOVE_BUTTON);
}

void ShowStartupResult(StartupResult result)
{
    if (result == StartupResult::UpdateReady) {
        run = Run::Update;
        SetDlgItemTextW(MainDialog, IDC_INSTALL, MSG_UPDATE_BUTTON);
    }
    bool ready = result == StartupResult::Ready || result == StartupResult::UpdateReady;
    EnterState(result == StartupResult::RemovalFinished ? StateAfterRemoval(RemovalResult::Removed)
                                                        : StateAfterStartup(ready));
    FocusButton(ready ? IDC_INSTALL : IDC_EXIT);
    AppendStartupSummary(result);
}

INT_PTR CALLBACK MainDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        // Install stays grey until the start-up checks have passed.
        ShowState(hwnd);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDCANCEL:
        case IDC_EXIT:
            // Leaving halfway would leave the target half installed.
            if (IsIdle(state)) {
                EndDialog(hwnd, LOWORD(wParam));
                PostQuitMessage(0);
            }
            return TRUE;
        case IDC_INSTALL:
            OnInstall();
            return TRUE;
        case IDC_ABOUT:
            // A message box would run a message loop of its own inside Install.
            if (IsIdle(state))
                MessageBoxW(MainDialog, AboutText, kAboutCaption, MB_OK);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}
