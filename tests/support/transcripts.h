// Whole log texts that several tests expect, exactly as the user sees them.
#pragma once
#include <string>

// The log after a start-up whose four checks all passed, with its summary.
inline const std::wstring kReadyLog =
    L"Ищу Sibelius 6...  ок!\r\n"
    L"Проверяю версию Sibelius 6...  ок!\r\n"
    L"Проверяю отсутствие своих следов...  ок!\r\n"
    L"Проверяю необходимые файлы...  ок!\r\n"
    L"\r\n"
    L"Готов к работе.\r\n"
    L"\r\n";

// A start-up log whose checks did not all pass, with its summary.
inline std::wstring NotReadyLog(const std::wstring &checks)
{
    return checks + L"\r\nДальнейшая работа невозможна.\r\n\r\n";
}

inline const std::wstring kTargetNotFoundLog = NotReadyLog(L"Ищу Sibelius 6...  ошибка!\r\n"
                                                           L"** Не удалось найти Sibelius 6.\r\n");

// The start-up in a Sibelius this program has already translated.
inline const std::wstring kAlreadyInstalledLog =
    NotReadyLog(L"Ищу Sibelius 6...  ок!\r\n"
                L"Проверяю версию Sibelius 6...  ок!\r\n"
                L"Проверяю отсутствие своих следов...  ошибка!\r\n"
                L"** Sibelius 6 уже был русифицирован этой программой.\r\n");

// The start-up log `log` when an installation was found unfinished: what was
// done about it is reported right after Sibelius is found, in `line`.
inline std::wstring AfterTargetFound(const std::wstring &line, const std::wstring &log)
{
    size_t found = log.find(L"\r\n") + 2;
    return log.substr(0, found) + line + log.substr(found);
}

// The ready start-up after an installation cut short was undone.
inline const std::wstring kRecoveredReadyLog = AfterTargetFound(L"Отменяю прерванную установку...  ок!\r\n", kReadyLog);

// The lines a successful installation adds.
inline const std::wstring kInstalledLog =
    L"Подготавливаю установку русского перевода...  ок!\r\n"
    L"Копирую файлы...  ок!\r\n"
    L"Изменяю файлы ресурсов...  ок!\r\n"
    L"\r\n"
    L"Русский перевод для Sibelius 6 успешно установлен!\r\n"
    L"Теперь Вы можете выбрать русский язык в меню\r\n"
    L"File > Preferences > Language.\r\n";

// The steps of an installation whose patching step failed at `name`.
inline std::wstring PatchingFailedSteps(const std::wstring &name)
{
    return L"Подготавливаю установку русского перевода...  ок!\r\n"
           L"Копирую файлы...  ок!\r\n"
           L"Изменяю файлы ресурсов...  ошибка!\r\n"
           L"** Не удалось изменить файл " + name + L".\r\n";
}

// What the log says after the failed file's line when the decoder finds a
// delta that does not fit (made for another file, or no delta at all): its
// exit code and its last words, the advice xdelta3 gives after such an error.
inline const std::wstring kDeltaRefusedCause =
    L"** xdelta3.exe завершился с кодом 1.\r\n"
    L"** xdelta3: please verify the source file with sha1sum or equivalent\r\n";

// The same for a delta damaged in its compressed data.
inline const std::wstring kDeltaDamagedCause =
    L"** xdelta3.exe завершился с кодом 1.\r\n"
    L"** xdelta3: secondary decoder finished with unused input: XD3_INTERNAL\r\n";

// The summary of a failed installation, after an empty line.
inline const std::wstring kFailedSummary = L"Не удалось установить русский язык для Sibelius 6.\r\n";

// What follows a failed step when every change was undone.
inline const std::wstring kRolledBack =
    L"Отменяю изменения...  ок!\r\n"
    L"\r\n" + kFailedSummary +
    L"Sibelius 6 остался в прежнем состоянии.\r\n";
