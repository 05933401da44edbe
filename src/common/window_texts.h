// The texts of the installer's message boxes that are not the log's, each
// written once: the About box, and the usage that /? shows (an unknown option
// shows it too, below MSG_WRONG_OPTION). The log's messages are in
// common/messages.h, the window's labels in common/labels.h.
#pragma once
#include <windows.h>
#include "common/labels.h"
#include "common/messages.h"
#include "common/product.h"

constexpr WCHAR kAboutCaption[] = L"" LABEL_ABOUT_BOX;
// The About text, with the release translated (four numbers) and the
// installer's version (three) to fill in.
constexpr WCHAR kAboutFormat[] = L"" INSTALLER_PRODUCT L" %u.%u.%u.%u\nВерсия %u.%u.%u\n"
                                 L"Перевод и установщик подготовлены командой " INSTALLER_TEAM L", " INSTALLER_YEAR;

constexpr WCHAR kUsageText[] =
    L"Запуск: setup.exe [/S] [/UNINSTALL] [/LOG=ПУТЬ]\n"
    L"\n"
    L"/S — без окна: те же проверки и, если они пройдены, установка (или обновление более старой версии перевода).\n"
    L"/SILENT, /VERYSILENT, /QUIET, /Q, /QN — то же, что /S.\n"
    L"/NORESTART — допустим и ничего не меняет: перезагрузка не нужна.\n"
    L"/UNINSTALL — удалить русский перевод.\n"
    L"/LOG=ПУТЬ — записать журнал в файл ПУТЬ (UTF-8).\n"
    L"/? — эта справка.\n"
    L"\n"
    L"Код завершения с ключом /S:\n"
    L"0 — " MSG_EXIT_INSTALLED L";\n"
    L"1 — " MSG_EXIT_ALREADY_INSTALLED L";\n"
    L"2 — " MSG_EXIT_NOT_READY L";\n"
    L"3 — " MSG_EXIT_ROLLED_BACK L";\n"
    L"4 — " MSG_EXIT_INCOMPLETE L";\n"
    L"5 — " MSG_EXIT_USAGE L";\n"
    L"6 — " MSG_EXIT_FILE_IN_USE L";\n"
    L"7 — " MSG_EXIT_LOG_FILE L";\n"
    L"1618 — " MSG_EXIT_ANOTHER_RUNNING L".\n"
    L"\n"
    L"Код завершения с ключами /S /UNINSTALL:\n"
    L"0 — " MSG_EXIT_REMOVED L";\n"
    L"1 — " MSG_EXIT_NOTHING_TO_REMOVE L";\n"
    L"2 — " MSG_EXIT_CANNOT_REMOVE L";\n"
    L"4 — " MSG_EXIT_REMOVAL_INCOMPLETE L";\n"
    L"5 — " MSG_EXIT_USAGE L";\n"
    L"6 — " MSG_EXIT_FILE_IN_USE L";\n"
    L"7 — " MSG_EXIT_LOG_FILE L";\n"
    L"1618 — " MSG_EXIT_ANOTHER_RUNNING L".";
