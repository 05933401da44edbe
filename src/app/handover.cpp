#include "app/handover.h"
#include "checks/package.h"
#include "common/paths.h"
#include "common/product.h"
#include "common/security.h"
#include "common/start_process.h"
#include "common/system_dll.h"
#include "install/removal.h"
#include "install/tree.h"
#include <utility>
#include <wchar.h>

// How long the second copy waits for the first to end before it removes the
// backup's setup.exe.
constexpr DWORD kCopyEndMs = 30000;

// The folders the second copies run from: this prefix and a number, in the
// temporary folder; the copy in each is named as the program is.
constexpr WCHAR kCopyFolderPrefix[] = L"velmorand-removal-";
constexpr int kCopyFolderAttempts = 100;

static bool OwnPath(WCHAR (&path)[kPathChars])
{
    DWORD chars = GetModuleFileNameW(nullptr, path, COUNTOF(path));
    return chars && chars < COUNTOF(path);
}

bool RunsFromBackup(WCHAR (&target)[kPathChars])
{
    // Started through its short name the path holds the backup folder's 8.3
    // alias, which only the long form tells apart.
    WCHAR self[kPathChars];
    if (!OwnPath(self))
        return false;
    DWORD chars = GetLongPathNameW(self, self, COUNTOF(self));
    if (!chars || chars >= COUNTOF(self))
        return false;
    WCHAR *file = wcsrchr(self, L'\\');
    if (!file)
        return false;
    *file = 0;
    WCHAR *folder = wcsrchr(self, L'\\');
    if (!folder || _wcsicmp(folder + 1, kBackupFolderName))
        return false;
    *folder = 0;
    return ComposePath(target, L"%s", self);
}

// The temporary folder for this account. Windows 11 gives a service running
// as SYSTEM one of its own (GetTempPath2W), rather than the Windows\Temp
// that every user may write; the copy's own folder keeps others out in
// either.
static bool TempFolder(WCHAR (&temp)[kPathChars])
{
    NewerKernel32 kernel = FindNewerKernel32();
    DWORD chars = kernel.GetTempPath2W ? kernel.GetTempPath2W(COUNTOF(temp), temp) : 0;
    if (!chars)
        chars = GetTempPathW(COUNTOF(temp), temp);
    return chars && chars < COUNTOF(temp);
}

// A new folder in `temp` that only this account may open, under a name no
// other has: a name taken already is tried with the next number.
static bool MakeCopyFolder(const WCHAR *temp, WCHAR (&folder)[kPathChars])
{
    AccountOnlySecurity security;
    if (!security.Init())
        return false;
    DWORD number = GetTickCount() ^ (GetCurrentProcessId() << 16);
    for (int attempt = 0; attempt < kCopyFolderAttempts; attempt++, number++) {
        WCHAR name[16];
        wsprintfW(name, L"%08lx", number);
        if (!ComposePath(folder, L"%s%s%s", temp, kCopyFolderPrefix, name))
            return false;
        if (CreateDirectoryW(folder, security.Attributes()))
            return true;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

// A copy of this program in a new folder of its own in the temporary folder,
// `copy` its path and `folder` the folder's.
static bool CopyToTemp(const WCHAR *self, WCHAR (&folder)[kPathChars], WCHAR (&copy)[kPathChars])
{
    WCHAR temp[kPathChars];
    if (!TempFolder(temp) || !MakeCopyFolder(temp, folder))
        return false;
    // The copy takes the backup's file attributes; read-only, the next start
    // could not delete it.
    if (ComposePath(copy, L"%s\\%s", folder, kSetupCopyName) && CopyFileW(self, copy, TRUE) &&
        SetFileAttributesW(copy, FILE_ATTRIBUTE_NORMAL))
        return true;
    DWORD error = GetLastError();
    DeleteFileW(copy);
    RemoveDirectoryW(folder);
    SetLastError(error);
    return false;
}

// Whether `folder` holds one entry, a file named as the copy.
static bool HoldsOnlyCopy(const WCHAR *folder)
{
    int copies = 0;
    return ForEachEntry(folder, [&](const WIN32_FIND_DATAW &entry, const WCHAR *) {
        return !IsFolder(entry.dwFileAttributes) && !_wcsicmp(entry.cFileName, kSetupCopyName) && ++copies == 1;
    }) && copies == 1;
}

void RemoveEndedCopies()
{
    WCHAR temp[kPathChars], pattern[kPathChars], self[kPathChars];
    if (!TempFolder(temp) || !ComposePath(pattern, L"%s%s*", temp, kCopyFolderPrefix) || !OwnPath(self))
        return;
    // This copy's own folder is never one of them, whether or not the system
    // would let a running program's file be deleted (Wine may).
    WCHAR *ownName = wcsrchr(self, L'\\');
    if (ownName)
        *ownName = 0;
    WIN32_FIND_DATAW entry;
    FindHandle find(FindFirstFileW(pattern, &entry));
    for (bool more = find.IsValid(); more; more = FindNextFileW(find.Get(), &entry)) {
        WCHAR folder[kPathChars], copy[kPathChars];
        // Only what a handover made: the folder and the copy in it, nothing
        // else. A copy that still runs cannot be deleted, and its folder
        // stays with it.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
            ComposePath(folder, L"%s%s", temp, entry.cFileName) && _wcsicmp(folder, self) &&
            ComposePath(copy, L"%s\\%s", folder, kSetupCopyName) && HoldsOnlyCopy(folder) && DeleteFileW(copy))
            RemoveDirectoryW(folder);
    }
}

bool DefaultRemovalLog(WCHAR (&path)[kPathChars])
{
    WCHAR temp[kPathChars];
    return TempFolder(temp) && ComposePath(path, L"%s%s", temp, kDefaultRemovalLogName);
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

// Starts `copy` from its folder `folder` with `line`, passing on the handles
// made inheritable for it.
static bool StartCopy(const WCHAR *copy, WCHAR *line, const WCHAR *folder, ObjectHandle *process)
{
    StartedProcess started;
    if (!StartProcess(copy, line, Inherit::InheritableHandles, 0, nullptr, folder, nullptr, &started))
        return false;
    // The second copy's window comes to the front as this copy's would.
    AllowSetForegroundWindow(started.id);
    *process = std::move(started.process);
    return true;
}

// The copy in the temporary folder, started with the options as this copy
// read them (`logOption` for /LOG), and with the write end of a pipe and a
// handle to this process, both inheritable and held by it alone once this
// returns; `result` is the pipe's read end. False, with the system's error,
// when it did not start.
static bool StartSecondCopy(const Options &options, const WCHAR *logOption, ObjectHandle *second,
                            ObjectHandle *result)
{
    WCHAR self[kPathChars], folder[kPathChars], copy[kPathChars];
    if (!OwnPath(self) || !CopyToTemp(self, folder, copy))
        return false;
    HANDLE readEnd = nullptr, writeEnd = nullptr, firstCopy = nullptr;
    BOOL piped = CreatePipe(&readEnd, &writeEnd, nullptr, 0);
    *result = ObjectHandle(readEnd);
    ObjectHandle writer(writeEnd);
    BOOL duplicated = DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &firstCopy,
                                      SYNCHRONIZE, TRUE, 0);
    ObjectHandle passedOn(firstCopy);
    WCHAR handover[kHandoverChars], line[3 * kPathChars + 64];
    wsprintfW(handover, L"%lx,%lx", HandleToULong(writeEnd), HandleToULong(firstCopy));
    bool started = piped && duplicated && SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) &&
                   ComposePath(line, L"\"%s\" /UNINSTALL%s%s \"/%s%s\" /%s%s", copy, options.silent ? L" /S" : L"",
                               logOption, kTargetOption, options.target, kHandoverOption, handover) &&
                   StartCopy(copy, line, folder, second);
    DWORD error = GetLastError();
    if (!started) {
        DeleteFileW(copy);
        RemoveDirectoryW(folder);
    }
    SetLastError(error);
    return started;
}

// The code the second copy writes to the pipe once its run is over, however
// long a user keeps its window open. A pipe that breaks without one, the
// copy ended from outside, leaves the removal in an unknown state: whatever
// the copy's own exit code, that is ExitRemovalIncomplete, which the next
// start finishes.
static ExitCode SecondCopyResult(HANDLE pipe)
{
    DWORD code = 0, read = 0;
    if (!ReadFile(pipe, &code, sizeof(code), &read, nullptr) || read != sizeof(code) ||
        (code > ExitLogFile && code != ExitAnotherRunning))
        return ExitRemovalIncomplete;
    return static_cast<ExitCode>(code);
}

bool HandOver(const Options &options, ExitCode *code)
{
    WCHAR logOption[kPathChars + 16];
    if (!AbsoluteLogOption(options.log, logOption)) {
        if (!options.silent)
            ShowLogFileError(options.log);
        *code = ExitLogFile;
        return true;
    }
    ObjectHandle second, result;
    if (!StartSecondCopy(options, logOption, &second, &result))
        return false;
    *code = SecondCopyResult(result.Get());
    return true;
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
    return true;
}

void ReleaseFirstCopy(FirstCopy *first, DWORD code)
{
    DWORD value = code, written = 0;
    WriteFile(first->result.Get(), &value, sizeof(value), &written, nullptr);
    first->result.Close();
    // Its file, the backup's setup.exe, can go only once it has ended.
    WaitForSingleObject(first->process.Get(), kCopyEndMs);
    first->process.Close();
    RemoveBackupRemnant();
}
