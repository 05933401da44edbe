// demo_driver: operates a running setup.exe for the demonstration, as a user
// would, from a script: waits for the start-up checks, presses Install (or
// Update, as the same button reads over an older translation), reads the
// log, presses Exit.
//
//   demo_driver wait-ready       exit 0 when the checks passed, 1 when not
//   demo_driver install          exit 0 when the installation reported success
//   demo_driver update VERSION   exit 0 when the button read «Обновить» and the
//                                update to VERSION reported success
//   demo_driver exit
//
// Each command prints the installer's log as it stands when it ends.
#include <windows.h>
#include <stdio.h>
#include <string>
#include "../../res/resource.h"
#include "common/labels.h"
#include "common/messages.h"
#include "common/paths.h"
#include "text.h"

namespace {

const WCHAR kCaption[] = L"Русский перевод для Sibelius 6.2";

HWND WaitForWindow(DWORD timeoutMs)
{
    for (DWORD waited = 0; waited < timeoutMs; waited += 100) {
        HWND hwnd = FindWindowW(L"#32770", kCaption);
        if (hwnd && IsWindowVisible(hwnd))
            return hwnd;
        Sleep(100);
    }
    return nullptr;
}

std::wstring LogText(HWND dialog)
{
    HWND log = GetDlgItem(dialog, IDC_LOG);
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(log, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
        return L"";
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(log, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(&text[0]), SMTO_ABORTIFHUNG, 5000, &got);
    text.resize(got);
    return text;
}

// Waits until the log holds one of the texts; returns its index or -1.
int WaitForLog(HWND dialog, std::initializer_list<const WCHAR *> texts, DWORD timeoutMs)
{
    for (DWORD waited = 0; waited < timeoutMs; waited += 200) {
        std::wstring log = LogText(dialog);
        int i = 0;
        for (const WCHAR *t : texts) {
            if (log.find(t) != std::wstring::npos)
                return i;
            i++;
        }
        Sleep(200);
    }
    return -1;
}

std::wstring ButtonText(HWND dialog, int id)
{
    WCHAR text[64] = L"";
    GetWindowTextW(GetDlgItem(dialog, id), text, int(COUNTOF(text)));
    return text;
}

void PrintLog(HWND dialog)
{
    std::string text = Utf8(LogText(dialog));
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
}

// A click as the button itself delivers it, posted so that this program does
// not wait inside the installer's work.
void PressButton(HWND dialog, int id)
{
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Presses the button that starts the work, which must read `label`, and waits
// for the summary of success or of failure; exit code 0 for success.
int PressAndWait(HWND dialog, const std::wstring &label, const std::wstring &succeeded, const std::wstring &failed)
{
    if (!IsWindowEnabled(GetDlgItem(dialog, IDC_INSTALL))) {
        fprintf(stderr, "demo_driver: %s is disabled\n", Utf8(label).c_str());
        return 1;
    }
    const std::wstring shown = ButtonText(dialog, IDC_INSTALL);
    if (shown != label) {
        fprintf(stderr, "demo_driver: the button reads \"%s\", not \"%s\"\n", Utf8(shown).c_str(),
                Utf8(label).c_str());
        return 1;
    }
    PressButton(dialog, IDC_INSTALL);
    int which = WaitForLog(dialog, {succeeded.c_str(), failed.c_str()}, 600000);
    PrintLog(dialog);
    return which == 0 ? 0 : 1;
}

} // namespace

int wmain(int argc, WCHAR **argv)
{
    std::wstring command = argc > 1 ? argv[1] : L"";
    HWND dialog = WaitForWindow(60000);
    if (!dialog) {
        fprintf(stderr, "demo_driver: the installer's window did not appear\n");
        return 2;
    }
    if (command == L"wait-ready") {
        int which = WaitForLog(dialog, {MSG_READY, MSG_NOT_READY}, 120000);
        PrintLog(dialog);
        return which == 0 ? 0 : 1;
    }
    if (command == L"install")
        return PressAndWait(dialog, MSG_INSTALL_BUTTON, MSG_INSTALLED, MSG_INSTALL_FAILED);
    if (command == L"update" && argc > 2) {
        WCHAR updated[128];
        _snwprintf(updated, COUNTOF(updated), MSG_UPDATED(L"%ls"), argv[2]);
        updated[COUNTOF(updated) - 1] = L'\0';
        return PressAndWait(dialog, MSG_UPDATE_BUTTON, updated, MSG_UPDATE_FAILED);
    }
    if (command == L"exit") {
        PressButton(dialog, IDC_EXIT);
        for (int i = 0; i < 100 && IsWindow(dialog); i++)
            Sleep(100);
        return IsWindow(dialog) ? 1 : 0;
    }
    fprintf(stderr, "usage: demo_driver wait-ready | install | update VERSION | exit\n");
    return 2;
}
