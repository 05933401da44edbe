// Whole log texts that several tests expect, exactly as the user sees them.
#pragma once
#include <cwctype>
#include <iterator>
#include <optional>
#include <string>
#include "common/product.h"
#include "text.h"

// The start-up's first three checks, passed.
inline const std::wstring kFirstThreeChecks = L"Ищу Sibelius 6...  ок!\r\n"
                                              L"Проверяю версию Sibelius 6...  ок!\r\n"
                                              L"Проверяю отсутствие своих следов...  ок!\r\n";

// The fourth, the integrity check, passed or failed.
inline const std::wstring kFilesCheckOk = L"Проверяю необходимые файлы...  ок!\r\n";
inline const std::wstring kFilesCheckFailed = L"Проверяю необходимые файлы...  ошибка!\r\n";

// What the integrity check says after its failed line, by cause.
inline const std::wstring kUnpackWhole =
    L"** Распакуйте архив целиком и запустите setup.exe из распакованной папки.\r\n";
inline const std::wstring kLonePackage = L"** Рядом с setup.exe нет файлов перевода.\r\n" + kUnpackWhole;
inline const std::wstring kUsedPackage = L"** Этот комплект перевода уже использован. Распакуйте архив заново.\r\n";
// The package's record of its version is there but does not read whole.
inline const std::wstring kVersionDamagedCause = L"** Файл с версией перевода повреждён.\r\n" + kUnpackWhole;
inline const std::wstring kPackageTooLong =
    L"** Путь к папке установщика слишком длинный. Перенесите папку ближе к корню диска.\r\n";
inline const std::wstring kTargetTooLong = L"** Путь к папке Sibelius 6 слишком длинный.\r\n";
inline const std::wstring kDamaged = L"** Установка Sibelius 6 повреждена.\r\n";
inline const std::wstring kAltered = kDamaged + L"** Возможно, Вы уже использовали другой русификатор...\r\n";
// The package's entry `name` meets an entry of the other kind in the
// Sibelius folder.
inline std::wstring KindClash(const std::wstring &name)
{
    return L"** Файл перевода " + name + L" не подходит к папке Sibelius 6.\r\n" + kUnpackWhole;
}

// The checks of a start-up that stopped before the integrity check.
inline const std::wstring kTargetNotFoundChecks = L"Ищу Sibelius 6...  ошибка!\r\n"
                                                  L"** Не удалось найти Sibelius 6.\r\n";
inline const std::wstring kWrongVersionChecks = L"Ищу Sibelius 6...  ок!\r\n"
                                                L"Проверяю версию Sibelius 6...  ошибка!\r\n"
                                                L"** Неподходящая версия Sibelius 6.\r\n";
inline const std::wstring kAlreadyInstalledChecks = L"Ищу Sibelius 6...  ок!\r\n"
                                                    L"Проверяю версию Sibelius 6...  ок!\r\n"
                                                    L"Проверяю отсутствие своих следов...  ошибка!\r\n"
                                                    L"** Sibelius 6 уже был русифицирован этой программой.\r\n";

// The marker check passed for an update over the installed version
// `installed` (empty: none recorded), and the version `package` that replaces it.
inline std::wstring UpdateOfferedChecks(const std::wstring &installed, const std::wstring &package)
{
    return kFirstThreeChecks + (installed.empty() ? L"** Установлен перевод без номера версии, его заменит версия " + package
                                                  : L"** Установлена версия перевода " + installed +
                                                        L", её заменит версия " + package) +
           L".\r\n";
}
// The marker check failed: a newer version, `installed`, is there.
inline std::wstring NewerInstalledChecks(const std::wstring &installed)
{
    return L"Ищу Sibelius 6...  ок!\r\n"
           L"Проверяю версию Sibelius 6...  ок!\r\n"
           L"Проверяю отсутствие своих следов...  ошибка!\r\n"
           L"** Уже установлена более новая версия перевода: " + installed + L".\r\n";
}

// The log after a start-up whose four checks all passed, with its summary.
inline const std::wstring kReadyLog = kFirstThreeChecks + kFilesCheckOk +
                                      L"\r\n"
                                      L"Готов к работе.\r\n"
                                      L"\r\n";

// A start-up log whose checks did not all pass, with its summary.
inline std::wstring NotReadyLog(const std::wstring &checks)
{
    return checks + L"\r\nДальнейшая работа невозможна.\r\n\r\n";
}

inline const std::wstring kTargetNotFoundLog = NotReadyLog(kTargetNotFoundChecks);

// The start-up in a Sibelius this program has already translated: with only
// its marker there, and with the backup its installation leaves, from which
// the translation can be removed.
inline const std::wstring kAlreadyInstalledLog = NotReadyLog(kAlreadyInstalledChecks);
inline const std::wstring kHowToRemove =
    L"** Чтобы удалить перевод, откройте «Программы и компоненты» или запустите setup.exe /UNINSTALL.\r\n";
inline const std::wstring kInstalledWithBackupLog = NotReadyLog(kAlreadyInstalledChecks + kHowToRemove);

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

// The last line of kInstalledLog: a log that ends with it tells a success.
inline const std::wstring kInstalledEnding = L"File > Preferences > Language.\r\n";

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

// What follows a step that failed before the first change: nothing to undo.
inline const std::wstring kNothingChanged = L"\r\n" + kFailedSummary + L"Sibelius 6 остался в прежнем состоянии.\r\n";

// What follows a failed step when every change was undone.
inline const std::wstring kRolledBack =
    L"Отменяю изменения...  ок!\r\n"
    L"\r\n" + kFailedSummary +
    L"Sibelius 6 остался в прежнем состоянии.\r\n";

// The start-up that finds an older translation installed, which this
// package's replaces: the marker check passed, then `versions`, the line
// that names the two (UpdateFrom, UpdateUnversioned), then the files check
// and the summary as for an installation.
inline std::wstring UpdateReadyLog(const std::wstring &versions)
{
    return kFirstThreeChecks + versions + kReadyLog.substr(kFirstThreeChecks.size());
}
inline std::wstring UpdateFrom(const std::wstring &installed, const std::wstring &package)
{
    return L"** Установлена версия перевода " + installed + L", её заменит версия " + package + L".\r\n";
}
inline std::wstring UpdateUnversioned(const std::wstring &package)
{
    return L"** Установлен перевод без номера версии, его заменит версия " + package + L".\r\n";
}

// The start-up that finds a newer translation installed than the package's:
// the marker check failed, naming it, and the way to remove it.
inline std::wstring NewerInstalledLog(const std::wstring &installed)
{
    const std::wstring markerOk = L"Проверяю отсутствие своих следов...  ок!\r\n";
    return NotReadyLog(kFirstThreeChecks.substr(0, kFirstThreeChecks.size() - markerOk.size()) +
                       L"Проверяю отсутствие своих следов...  ошибка!\r\n"
                       L"** Уже установлена более новая версия перевода: " + installed + L".\r\n" + kHowToRemove);
}

// The update's first step, which takes the older translation away; and
// what it says when it moved files someone added or edited, `count` of
// them, to `folder` (a full path), as a removal says it.
inline const std::wstring kSetAsideOk = L"Убираю прежнюю версию перевода...  ок!\r\n";
inline std::wstring AddedFilesMoved(unsigned count, const std::wstring &folder)
{
    return L"** Файлов, добавленных или изменённых после установки перевода: " + std::to_wstring(count) +
           L". Они перенесены в папку " + folder + L".\r\n";
}

// The lines a successful update adds after its start-up, with `moved` (the
// line above, or nothing) after its first step.
inline std::wstring UpdatedLog(const std::wstring &version, const std::wstring &moved = L"")
{
    return kSetAsideOk + moved + kInstalledLog.substr(0, kInstalledLog.find(L"\r\n\r\n") + 4) +
           L"Русский перевод для Sibelius 6 обновлён до версии " + version + L"!\r\n";
}

// The summary of a failed update; what follows a step of it that failed
// before the first change, and a failed step when every change was undone.
inline const std::wstring kUpdateFailedSummary = L"Не удалось обновить русский перевод для Sibelius 6.\r\n";
inline const std::wstring kUnchangedLine = L"Sibelius 6 остался в прежнем состоянии.\r\n";
inline const std::wstring kUpdateNothingChanged = L"\r\n" + kUpdateFailedSummary + kUnchangedLine;
inline const std::wstring kUpdateRolledBack = L"Отменяю изменения...  ок!\r\n" + kUpdateNothingChanged;

// A removal's start-up: ready, and stopped by its check.
inline const std::wstring kRemovalReadyLog = L"Ищу Sibelius 6...  ок!\r\n"
                                             L"Проверяю установленный перевод...  ок!\r\n"
                                             L"\r\n"
                                             L"Готов к работе.\r\n"
                                             L"\r\n";
inline const std::wstring kNotInstalledChecks = L"Проверяю установленный перевод...  ошибка!\r\n"
                                                L"** Русский перевод не установлен.\r\n";
inline const std::wstring kNoBackupChecks =
    L"Проверяю установленный перевод...  ошибка!\r\n"
    L"** Сохранённые файлы Sibelius 6 не найдены: удалить перевод невозможно.\r\n";

// What a successful removal adds.
inline const std::wstring kRemovedSummary = L"\r\n"
                                            L"Русский перевод удалён.\r\n"
                                            L"Sibelius 6 возвращён в прежнее состояние.\r\n";
inline const std::wstring kRemovedLog = L"Удаляю русский перевод...  ок!\r\n" + kRemovedSummary;
// A removal finished by the next start, said right after Sibelius is found.
inline const std::wstring kRemovalResumed = L"Продолжаю удаление перевода...  ок!\r\n";

// The usage, as setup.exe shows it in its message box.
inline const std::wstring kUsage =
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
    L"0 — перевод установлен;\n"
    L"1 — перевод уже был установлен, делать ничего не нужно;\n"
    L"2 — установка невозможна: одна из проверок не пройдена или установка остановлена до первого изменения, ничего не изменено;\n"
    L"3 — установка не удалась и отменена, Sibelius в прежнем состоянии;\n"
    L"4 — установка не удалась и отменить её полностью не удалось;\n"
    L"5 — неверная командная строка;\n"
    L"6 — файл, который нужно изменить, занят (закройте Sibelius 6 и повторите), ничего не изменено;\n"
    L"7 — не удалось создать файл журнала (/LOG), ничего не изменено;\n"
    L"1618 — другая копия установщика работает дольше часа, ничего не изменено: повторите позже.\n"
    L"\n"
    L"Код завершения с ключами /S /UNINSTALL:\n"
    L"0 — перевод удалён;\n"
    L"1 — перевод не установлен, удалять нечего;\n"
    L"2 — удаление невозможно, ничего не изменено;\n"
    L"4 — удаление прервано, следующий запуск завершит его;\n"
    L"5 — неверная командная строка;\n"
    L"6 — файл, который нужно изменить, занят (закройте Sibelius 6 и повторите), ничего не изменено;\n"
    L"7 — не удалось создать файл журнала (/LOG), ничего не изменено;\n"
    L"1618 — другая копия установщика работает дольше часа, ничего не изменено: повторите позже.";

// The log file (/LOG) as setup.exe writes it: a byte-order mark, a header,
// an empty line, the transcript as the window shows it, and the exit code.
// What a run is expected to have put in the header and the last line.
struct LogFileRun {
    // The whole command line the program was started with; ending in '*',
    // what it begins with (the handles a copy is handed differ each time).
    std::wstring commandLine;
    std::wstring target;           // the Sibelius folder named; empty: not found
    std::optional<unsigned> code;  // the exit code; none: ended from outside, no last line
};

// The header's labels, in their order, and the last line's.
inline const std::wstring kLogHeaderLabels[] = {L"Дата: ", L"Установщик: ", L"Командная строка: ",
                                                L"Учётная запись: ", L"Компьютер: ", L"Windows: ",
                                                L"Папка Sibelius 6: "};
inline const std::wstring kLogExitCodeLabel = L"Код завершения: ";

// Whether every character of `text` is a digit where `pattern` has a 9 and
// the pattern's own character elsewhere.
inline bool FitsPattern(const std::wstring &text, const std::wstring &pattern)
{
    if (text.size() != pattern.size())
        return false;
    for (size_t i = 0; i < text.size(); i++) {
        if (pattern[i] == L'9' ? !iswdigit(text[i]) : text[i] != pattern[i])
            return false;
    }
    return true;
}

// Checks the log file's bytes against `run`: the mark, every label of the
// header with a value that fits, the empty line, and the exit code's line.
// Returns what does not fit (empty when all does) and puts the transcript
// between header and last line in `transcript`.
inline std::string CheckLogFile(const std::string &bytes, const LogFileRun &run, std::wstring *transcript)
{
    transcript->clear();
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") != 0)
        return "no byte-order mark";
    std::wstring text = FromUtf8(bytes.substr(3));
    std::string problems;
    size_t at = 0;
    std::wstring values[std::size(kLogHeaderLabels)];
    for (size_t i = 0; i < std::size(kLogHeaderLabels); i++) {
        size_t end = text.find(L"\r\n", at);
        const std::wstring &label = kLogHeaderLabels[i];
        if (end == std::wstring::npos || text.compare(at, label.size(), label) != 0)
            return problems + "no header line " + Utf8(label) + " in:\n" + Utf8(text);
        values[i] = text.substr(at + label.size(), end - at - label.size());
        at = end + 2;
    }
    const std::wstring &date = values[0], &installer = values[1], &commandLine = values[2], &account = values[3],
                       &computer = values[4], &windows = values[5], &target = values[6];
    if (!FitsPattern(date, L"9999-99-99 99:99:99"))
        problems += "date " + Utf8(date) + "; ";
    if (installer != L"" INSTALLER_PRODUCT_NAME L", версия " + std::wstring(kInstallerVersionText))
        problems += "installer " + Utf8(installer) + "; ";
    const bool prefix = !run.commandLine.empty() && run.commandLine.back() == L'*';
    if (prefix ? commandLine.compare(0, run.commandLine.size() - 1, run.commandLine, 0, run.commandLine.size() - 1) != 0
               : commandLine != run.commandLine)
        problems += "command line " + Utf8(commandLine) + ", not " + Utf8(run.commandLine) + "; ";
    if (account.find(L'\\') == std::wstring::npos || account.back() == L'\\')
        problems += "account " + Utf8(account) + "; ";
    if (computer.empty())
        problems += "no computer name; ";
    const std::wstring bits = windows.size() > 8 ? windows.substr(windows.size() - 8) : L"";
    if (windows.empty() || !iswdigit(windows[0]) || windows.find(L'.') == std::wstring::npos ||
        (bits != L", 64-bit" && bits != L", 32-bit"))
        problems += "Windows " + Utf8(windows) + "; ";
    if (target != (run.target.empty() ? L"не найдена" : run.target))
        problems += "Sibelius folder " + Utf8(target) + ", not " + Utf8(run.target) + "; ";
    if (text.compare(at, 2, L"\r\n") != 0)
        return problems + "no empty line after the header";
    at += 2;
    size_t end = text.size();
    if (run.code) {
        const std::wstring last = kLogExitCodeLabel + std::to_wstring(*run.code) + L"\r\n";
        if (text.size() < at + last.size() || text.compare(text.size() - last.size(), last.size(), last) != 0)
            return problems + "does not end with " + Utf8(last) + " in:\n" + Utf8(text.substr(at));
        end -= last.size();
    } else if (text.find(kLogExitCodeLabel, at) != std::wstring::npos) {
        problems += "an exit code, but the run was ended; ";
    }
    *transcript = text.substr(at, end - at);
    return problems;
}

