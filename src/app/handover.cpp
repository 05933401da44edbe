#include "app/handover.h"
#include "checks/package.h"
#include "common/paths.h"
#include "common/product.h"
#include "install/removal.h"
#include <wchar.h>

// How long the second copy waits for the first to end before it removes the
// backup's setup.exe, and the first for a second whose pipe broke.
constexpr DWORD kCopyEndMs = 30000;

// Under Wine a start now and then fails with ERROR_INTERNAL_ERROR (1359):
// the new process's shared page was taken. Another start succeeds.
constexpr int kStartAttempts = 5;

static bool OwnPath(WCHAR (&path)[kPathChars])
{
    DWORD chars = GetModuleFileNameW(nullptr, path, COUNTOF(path));
    return chars && chars < COUNTOF(path);
}

bool RunsFromBackup()
{
    WCHAR self[kPathChars];
    if (!OwnPath(self))
        return false;
    WCHAR *file = wcsrchr(self, L'\\');
    if (!file)
        return false;
    *file = 0;
    const WCHAR *folder = wcsrchr(self, L'\\');
    return folder && !_wcsicmp(folder + 1, kBackupFolderName);
}

// A copy of this program under a name no other file in the temporary folder
// `temp` has: GetTempFileNameW takes the name by creating the file empty,
// and only then is the file filled.
static bool CopyToTemp(const WCHAR *self, const WCHAR *temp, WCHAR (&copy)[kPathChars])
{
    if (!GetTempFileNameW(temp, L"sru", 0, copy))
        return false;
    // The copy takes the backup's file attributes; read-only, it could not
    // be deleted at the next restart.
    if (CopyFileW(self, copy, FALSE) && SetFileAttributesW(copy, FILE_ATTRIBUTE_NORMAL))
        return true;
    DWORD error = GetLastError();
    DeleteFileW(copy);
    SetLastError(error);
    return false;
}

// The /LOG option for the second copy, whose current folder is the
// temporary one: the log's path made absolute, as this copy's current folder
// gives it. Empty without /LOG; false when the path cannot be made absolute
// or names a folder, where the second copy could not create the file either.
static bool AbsoluteLogOption(const WCHAR *log, WCHAR (&option)[kPathChars + 16])
{
    option[0] = 0;
    if (!log[0])
        return true;
    WCHAR path[kPathChars];
    DWORD chars = GetFullPathNameW(log, COUNTOF(path), path, nullptr);
    return chars && chars < COUNTOF(path) && path[chars - 1] != L'\\' && ComposePath(option, L" \"/LOG=%s\"", path);
}

// Starts `copy` from the temporary folder `temp` with `line`, passing on the
// handles made inheritable for it.
static bool StartCopy(const WCHAR *copy, WCHAR *line, const WCHAR *temp, ObjectHandle *process)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    for (int attempt = 1;; attempt++) {
        if (CreateProcessW(copy, line, nullptr, nullptr, TRUE, 0, nullptr, temp, &startup, &info))
            break;
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == kStartAttempts)
            return false;
    }
    CloseHandle(info.hThread);
    // The second copy's window comes to the front as this copy's would.
    AllowSetForegroundWindow(info.dwProcessId);
    *process = ObjectHandle(info.hProcess);
    return true;
}

// The copy in the temporary folder, started with the options as this copy
// read them (`logOption` for /LOG), and with the write end of a pipe and a
// handle to this process, both inheritable and held by it alone once this
// returns; `result` is the pipe's read end. False, with the system's error,
// when it did not start.
static bool StartSecondCopy(bool silent, const WCHAR *logOption, ObjectHandle *second, ObjectHandle *result)
{
    WCHAR self[kPathChars], temp[kPathChars], copy[kPathChars];
    DWORD tempChars = GetTempPathW(COUNTOF(temp), temp);
    if (!OwnPath(self) || !tempChars || tempChars >= COUNTOF(temp) || !CopyToTemp(self, temp, copy))
        return false;
    HANDLE readEnd = nullptr, writeEnd = nullptr, firstCopy = nullptr;
    BOOL piped = CreatePipe(&readEnd, &writeEnd, nullptr, 0);
    *result = ObjectHandle(readEnd);
    ObjectHandle writer(writeEnd);
    BOOL duplicated = DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &firstCopy,
                                      SYNCHRONIZE, TRUE, 0);
    ObjectHandle passedOn(firstCopy);
    WCHAR handover[kHandoverChars], line[2 * kPathChars + 64];
    wsprintfW(handover, L"%lx,%lx", HandleToULong(writeEnd), HandleToULong(firstCopy));
    bool started = piped && duplicated && SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) &&
                   ComposePath(line, L"\"%s\" /UNINSTALL%s%s /%s%s", copy, silent ? L" /S" : L"", logOption,
                               kHandoverOption, handover) &&
                   StartCopy(copy, line, temp, second);
    DWORD error = GetLastError();
    if (!started)
        DeleteFileW(copy);
    SetLastError(error);
    return started;
}

// The code the second copy ends with: the one it writes to the pipe or, when
// the pipe breaks without one (the copy was ended from outside), its
// process's own, unless that is none of this program's codes.
static ExitCode SecondCopyResult(HANDLE pipe, HANDLE process)
{
    DWORD code = 0, read = 0;
    if (!ReadFile(pipe, &code, sizeof(code), &read, nullptr) || read != sizeof(code)) {
        if (WaitForSingleObject(process, kCopyEndMs) != WAIT_OBJECT_0 || !GetExitCodeProcess(process, &code))
            code = ExitRemovalIncomplete;
    }
    return code <= ExitUsage ? static_cast<ExitCode>(code) : ExitRemovalIncomplete;
}

ExitCode HandOver(const Options &options)
{
    WCHAR logOption[kPathChars + 16];
    if (!AbsoluteLogOption(options.log, logOption)) {
        if (!options.silent)
            ShowLogFileError(options.log);
        return ExitUsage;
    }
    ObjectHandle second, result;
    if (!StartSecondCopy(options.silent, logOption, &second, &result)) {
        DWORD error = GetLastError();
        if (!options.silent) {
            WCHAR text[160];
            wsprintfW(text, L"Не удалось запустить копию setup.exe (ошибка %lu). Ничего не изменено.",
                      error);
            MessageBoxW(nullptr, text, kInstallerCaption, MB_OK | MB_ICONERROR);
        }
        return ExitCannotRemove;
    }
    if (!options.silent)
        return ExitInstalled;
    return SecondCopyResult(result.Get(), second.Get());
}

bool TakeHandover(const WCHAR *value, FirstCopy *first)
{
    WCHAR *end = nullptr;
    HANDLE pipe = ULongToHandle(wcstoul(value, &end, 16));
    if (*end != L',')
        return false;
    HANDLE process = ULongToHandle(wcstoul(end + 1, &end, 16));
    if (*end || GetFileType(pipe) != FILE_TYPE_PIPE)
        return false;
    first->result = ObjectHandle(pipe);
    first->process = ObjectHandle(process);
    // A program this copy starts (the decoder) would otherwise hold them
    // too, and keep the first copy waiting after this one had ended.
    SetHandleInformation(pipe, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(process, HANDLE_FLAG_INHERIT, 0);
    // Possible with administrator rights, which the removal needs too;
    // otherwise the copy stays for the system's cleaning of the folder.
    WCHAR self[kPathChars];
    if (OwnPath(self))
        MoveFileExW(self, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return true;
}

void ReleaseFirstCopy(FirstCopy *first, DWORD code)
{
    // Without /S the first copy has already ended: nobody reads the code.
    DWORD value = code, written = 0;
    WriteFile(first->result.Get(), &value, sizeof(value), &written, nullptr);
    first->result.Close();
    // Its file, the backup's setup.exe, can go only once it has ended.
    WaitForSingleObject(first->process.Get(), kCopyEndMs);
    first->process.Close();
    RemoveBackupRemnant();
}
