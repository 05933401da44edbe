#include "app/main_dialog.h"
#include "common/progress_log.h"
#include "common/state.h"
#include "install/install.h"
#include "resource.h"

namespace {

// Every append replaces the control's text and paints it at once: the steps
// run on this thread, so no paint message would be handled until they end.
class DialogLogView : public LogView {
public:
    void Show(const WCHAR *text) override
    {
        SendDlgItemMessageW(MainDialog, IDC_LOG, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
        UpdateWindow(MainDialog);
    }
};

DialogLogView dialogLogView;

void OnInstall(HWND button)
{
    // There is no second attempt without restarting the installer.
    EnableWindow(button, FALSE);
    RunInstall();
    FocusExitButton();
}

} // namespace

void AttachLogToDialog()
{
    AttachLogView(&dialogLogView);
}

void FocusExitButton()
{
    SendMessageW(MainDialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(MainDialog, IDC_EXIT)), TRUE);
}

void ShowStartupResult(bool ready)
{
    if (!ready) {
        EnableWindow(GetDlgItem(MainDialog, IDC_INSTALL), FALSE);
        FocusExitButton();
    }
    AppendLine(L"");
    AppendLine(ready ? L"Готов к работе." : L"Дальнейшая работа невозможна.");
    AppendLine(L"");
}

INT_PTR CALLBACK MainDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDCANCEL:
        case IDC_EXIT:
            EndDialog(hwnd, LOWORD(wParam));
            PostQuitMessage(0);
            return TRUE;
        case IDC_INSTALL:
            OnInstall(reinterpret_cast<HWND>(lParam));
            return TRUE;
        case IDC_ABOUT:
            MessageBoxW(MainDialog, AboutText, L"О программе", MB_OK);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}
