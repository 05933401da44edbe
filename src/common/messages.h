// What the installer says in its log, each text written once. README.txt
// (tools/mkpackage) quotes the same definitions, so that what the user reads
// there is what the installer shows. Plain wide string literals, so that
// README.txt can join them to its own text at compile time; a message with a
// field takes the field as a literal too: "%s" (or another format) where the
// installer fills it in, a placeholder such as "<имя файла>" in README.txt.
#pragma once
#include "common/labels.h"

// Start-up: each check's header, then what stops it.
#define MSG_FIND_TARGET L"Ищу Sibelius 6..."
#define MSG_TARGET_NOT_FOUND L"** Не удалось найти Sibelius 6."
#define MSG_CHECK_VERSION L"Проверяю версию Sibelius 6..."
#define MSG_TARGET_DAMAGED L"** Установка Sibelius 6 повреждена."
#define MSG_VERSION_UNREADABLE L"** Не удалось определить версию Sibelius 6."
#define MSG_WRONG_VERSION L"** Неподходящая версия Sibelius 6."
#define MSG_CHECK_MARKER L"Проверяю отсутствие своих следов..."
#define MSG_ALREADY_INSTALLED L"** Sibelius 6 уже был русифицирован этой программой."
// An older translation is installed: which one, and which replaces it. One
// installed by a package without a version has none to name.
#define MSG_UPDATE_FROM(installed, package) \
    L"** Установлена версия перевода " installed L", её заменит версия " package L"."
#define MSG_UPDATE_UNVERSIONED(package) L"** Установлен перевод без номера версии, его заменит версия " package L"."
// A newer translation is installed than this package's.
#define MSG_NEWER_INSTALLED(installed) L"** Уже установлена более новая версия перевода: " installed L"."
#define MSG_HOW_TO_REMOVE \
    L"** Чтобы удалить перевод, откройте «Программы и компоненты» или запустите setup.exe /UNINSTALL."
#define MSG_CHECK_FILES L"Проверяю необходимые файлы..."
#define MSG_OTHER_TRANSLATION L"** Возможно, Вы уже использовали другой русификатор..."
#define MSG_CRC_NOT_COMPUTED L"** Не удалось вычислить контрольную сумму."
#define MSG_CRC_NOT_READ L"** Не удалось получить контрольную сумму."
#define MSG_PACKAGE_LONE L"** Рядом с setup.exe нет файлов перевода."
#define MSG_UNPACK_WHOLE L"** Распакуйте архив целиком и запустите setup.exe из распакованной папки."
#define MSG_PACKAGE_USED L"** Этот комплект перевода уже использован. Распакуйте архив заново."
#define MSG_VERSION_DAMAGED L"** Файл с версией перевода повреждён."
#define MSG_KIND_CLASH(name) L"** Файл перевода " name L" не подходит к папке Sibelius 6."
#define MSG_PACKAGE_TOO_LONG L"** Путь к папке установщика слишком длинный. Перенесите папку ближе к корню диска."
#define MSG_TARGET_TOO_LONG L"** Путь к папке Sibelius 6 слишком длинный."

// The start-up's summary.
#define MSG_READY L"Готов к работе."
#define MSG_NOT_READY L"Дальнейшая работа невозможна."

// The message boxes of a run with a window: an option it does not know (the
// usage follows), a log file it cannot create.
#define MSG_WRONG_OPTION(option) L"Неверный параметр: " option
#define MSG_LOG_NOT_CREATED(path) L"Не удалось создать файл журнала " path L"."

// Install's steps and its summary.
#define MSG_PREPARE L"Подготавливаю установку русского перевода..."
#define MSG_COPY L"Копирую файлы..."
#define MSG_PATCH L"Изменяю файлы ресурсов..."
#define MSG_INSTALLED L"Русский перевод для Sibelius 6 успешно установлен!"
#define MSG_CHOOSE_LANGUAGE L"Теперь Вы можете выбрать русский язык в меню"
#define MSG_LANGUAGE_MENU L"File > Preferences > Language."
#define MSG_INSTALL_FAILED L"Не удалось установить русский язык для Sibelius 6."

// The update: the older translation taken away first, then Install's steps,
// all in one transaction; its summary.
#define MSG_SET_ASIDE L"Убираю прежнюю версию перевода..."
#define MSG_UPDATED(version) L"Русский перевод для Sibelius 6 обновлён до версии " version L"!"
#define MSG_UPDATE_FAILED L"Не удалось обновить русский перевод для Sibelius 6."

// Install: what stops it before any change. A read-only file is no matter of
// rights: an administrator could not replace it either.
#define MSG_FOLDER_BUSY(name) L"** Папка " name L" занята другой программой."
#define MSG_FILE_BUSY(name) L"** Файл " name L" занят другой программой."
// What to do about a file in use: with the window, press its button again,
// named as it reads for the run (install or remove); without it, start the
// program again.
#define MSG_CLOSE_SIBELIUS(button) L"** Закройте Sibelius 6 и нажмите «" button L"» ещё раз."
#define MSG_CLOSE_SIBELIUS_RERUN L"** Закройте Sibelius 6 и запустите setup.exe ещё раз."
// The buttons, as the window labels them.
#define MSG_INSTALL_BUTTON L"" LABEL_INSTALL
#define MSG_REMOVE_BUTTON L"" LABEL_REMOVE
#define MSG_UPDATE_BUTTON L"" LABEL_UPDATE
#define MSG_NO_WRITE_RIGHTS(folder) L"** Нет прав на запись в папку " folder L"."
#define MSG_NO_KEY_RIGHTS(key) L"** Нет прав на запись в раздел реестра " key L"."
#define MSG_RUN_AS_ADMIN L"** Запустите setup.exe от имени администратора."
#define MSG_READ_ONLY(name) L"** Файл " name L" только для чтения."
#define MSG_CLEAR_READ_ONLY L"** Снимите с него атрибут «Только чтение» и повторите попытку."
#define MSG_NO_ROOM(drive, needed, free) \
    L"** Недостаточно места на диске " drive L" (нужно " needed L" МБ, свободно " free L" МБ)."

// Install: a file the decoder could not rebuild, and why.
#define MSG_PATCH_FAILED(name) L"** Не удалось изменить файл " name L"."
#define MSG_DECODER_NOT_STARTED(error) L"** Не удалось запустить xdelta3.exe (ошибка " error L")."
#define MSG_DECODER_EXIT(code) L"** xdelta3.exe завершился с кодом " code L"."
#define MSG_DECODER_SAID(message) L"** xdelta3: " message
#define MSG_DECODER_TIMEOUT(minutes) L"** xdelta3.exe не завершился за " minutes L" минут."

// Undoing a failed installation, and one found unfinished at the next start.
#define MSG_UNDO L"Отменяю изменения..."
#define MSG_UNCHANGED L"Sibelius 6 остался в прежнем состоянии."
#define MSG_NOT_RESTORED(name) L"** Не удалось вернуть на место " name L"."
// After the names shown, how many more there are.
#define MSG_NOT_RESTORED_MORE(count) L"** ... и ещё " count L"."
#define MSG_WORK_NOT_REMOVED(folder) L"** Не удалось удалить рабочую папку " folder L"."
#define MSG_KEPT_FOLDER(folder) L"** Прежние файлы сохранены в папке " folder L"."
#define MSG_RECOVER L"Отменяю прерванную установку..."
#define MSG_FINISH L"Завершаю прерванную установку..."
#define MSG_NOT_RENAMED(name) L"** Не удалось переименовать " name L"."
#define MSG_JOURNAL_DAMAGED L"** Журнал прерванной установки повреждён."

// Removing the translation: the start-up's check, the removal and its
// summary, and a removal found unfinished at the next start.
#define MSG_CHECK_INSTALLED L"Проверяю установленный перевод..."
#define MSG_NOT_INSTALLED L"** Русский перевод не установлен."
#define MSG_ORIGINAL_MISSING(name, path) L"** Не найдена сохранённая копия " name L": её место — " path L"."
#define MSG_NO_BACKUP L"** Сохранённые файлы Sibelius 6 не найдены: удалить перевод невозможно."
#define MSG_SIBELIUS_GONE(folder) \
    L"** Sibelius 6 больше нет в папке " folder L": удаляю только то, что осталось от перевода."
#define MSG_BACKUP_UNSAFE(path) \
    L"** " path L" могли изменить другие пользователи: удалять перевод с правами администратора небезопасно."
#define MSG_ELEVATION_DECLINED L"** Права администратора не получены: перевод не удалён."
#define MSG_ENTRY_REPLACED(name) \
    L"** На месте " name L" в папке Sibelius 6 теперь объект другого вида (файл, папка или ссылка)."
#define MSG_ASIDE_TOO_LONG(name) \
    L"** Путь к " name L" в папке для добавленных файлов был бы слишком длинным: сохранить его там нельзя."
#define MSG_MOVE_IT_AWAY L"** Перенесите его из папки Sibelius 6 и запустите удаление ещё раз."
#define MSG_REMOVE L"Удаляю русский перевод..."
#define MSG_REMOVED L"Русский перевод удалён."
#define MSG_RESTORED L"Sibelius 6 возвращён в прежнее состояние."
#define MSG_ADDED_FILES_MOVED(count, folder) \
    L"** Файлов, добавленных или изменённых после установки перевода: " count L". Они перенесены в папку " folder L"."
#define MSG_REMOVAL_FAILED L"Не удалось удалить русский перевод."
#define MSG_RESUME_REMOVAL L"Продолжаю удаление перевода..."

// The log file's header, each label followed by its value, and its last line.
#define MSG_LOG_DATE L"Дата: "
#define MSG_LOG_INSTALLER L"Установщик: "
#define MSG_LOG_VERSION L", версия "
#define MSG_LOG_COMMAND_LINE L"Командная строка: "
#define MSG_LOG_ACCOUNT L"Учётная запись: "
#define MSG_LOG_COMPUTER L"Компьютер: "
#define MSG_LOG_WINDOWS L"Windows: "
#define MSG_LOG_TARGET L"Папка Sibelius 6: "
#define MSG_LOG_TARGET_NOT_FOUND L"не найдена"
#define MSG_LOG_UNKNOWN L"неизвестно"
#define MSG_LOG_EXIT_CODE L"Код завершения: "

// What each exit code of an unattended run means, as the usage and
// README.txt list them.
#define MSG_EXIT_INSTALLED L"перевод установлен"
#define MSG_EXIT_ALREADY_INSTALLED L"перевод уже был установлен, делать ничего не нужно"
#define MSG_EXIT_NOT_READY L"установка невозможна: одна из проверок не пройдена или установка остановлена до первого изменения, ничего не изменено"
#define MSG_EXIT_ROLLED_BACK L"установка не удалась и отменена, Sibelius в прежнем состоянии"
#define MSG_EXIT_INCOMPLETE L"установка не удалась и отменить её полностью не удалось"
#define MSG_EXIT_USAGE L"неверная командная строка"
#define MSG_EXIT_FILE_IN_USE L"файл, который нужно изменить, занят (закройте Sibelius 6 и повторите), ничего не изменено"
#define MSG_EXIT_LOG_FILE L"не удалось создать файл журнала (/LOG), ничего не изменено"
#define MSG_EXIT_ANOTHER_RUNNING L"другая копия установщика работает дольше часа, ничего не изменено: повторите позже"
// The same for /S /UNINSTALL; 5, 6, 7 and 1618 mean the same as for /S.
#define MSG_EXIT_REMOVED L"перевод удалён"
#define MSG_EXIT_NOTHING_TO_REMOVE L"перевод не установлен, удалять нечего"
#define MSG_EXIT_CANNOT_REMOVE L"удаление невозможно, ничего не изменено"
#define MSG_EXIT_REMOVAL_INCOMPLETE L"удаление прервано, следующий запуск завершит его"
