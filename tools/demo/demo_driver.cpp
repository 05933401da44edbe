// demo_driver: operates a running setup.exe for the demonstration, as a user
// would, from a script: waits for the start-up checks, presses Install, reads
// the log, presses Exit.
//
//   demo_driver wait-ready   exit 0 when the checks passed, 1 when not
//   demo_driver install      exit 0 when the installation reported success
//   demo_driver exit
//
// Each command prints the installer's log as it stands when it ends.
#include <windows.h>
#include <stdio.h>
#include <string>
#include "../../res/resource.h"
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
        int which = WaitForLog(dialog, {L"Готов к работе.", L"Дальнейшая работа невозможна."}, 120000);
        PrintLog(dialog);
        return which == 0 ? 0 : 1;
    }
    if (command == L"install") {
        if (!IsWindowEnabled(GetDlgItem(dialog, IDC_INSTALL))) {
            fprintf(stderr, "demo_driver: Install is disabled\n");
            return 1;
        }
        PressButton(dialog, IDC_INSTALL);
        int which = WaitForLog(dialog, {L"успешно установлен!", L"Не удалось установить"}, 600000);
        PrintLog(dialog);
        return which == 0 ? 0 : 1;
    }
    if (command == L"exit") {
        PressButton(dialog, IDC_EXIT);
        for (int i = 0; i < 100 && IsWindow(dialog); i++)
            Sleep(100);
        return IsWindow(dialog) ? 1 : 0;
    }
    fprintf(stderr, "usage: demo_driver wait-ready | install | exit\n");
    return 2;
}
