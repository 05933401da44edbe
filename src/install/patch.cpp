#include "install/patch.h"
#include "common/busy.h"
#include "common/progress_log.h"
#include "checks/package.h"
#include "common/handles.h"
#include "common/paths.h"
#include "common/state.h"

namespace {

// The 14 characters of `-d -s "" "" ""`, three paths and the terminator.
constexpr size_t kDecoderArgChars = 14 + 3 * (kPathChars - 1) + 1;
static_assert(kDecoderArgChars == 792, "room for three whole paths");

// The decoder's command line: its own path in quotes, a space, the arguments.
constexpr size_t kDecoderCommandChars = kPathChars + 2 + 1 + kDecoderArgChars;

// Where one managed file is while it is being rebuilt: the target's file is
// moved to `source` in the package, and the decoder writes `target` anew.
struct FilePaths {
    WCHAR delta[kPathChars];
    WCHAR source[kPathChars];
    WCHAR target[kPathChars];
};

bool ComposeFilePaths(const WCHAR *name, FilePaths *paths)
{
    return ComposePath(paths->delta, kDeltaFormat, SetupDir, name) &&
           ComposePath(paths->source, kSlotFormat, SetupDir, name) &&
           ComposePath(paths->target, L"%s\\%s", TargetDir, name);
}

// Starts the decoder hidden, with nothing inherited and no search for it: the
// one in the package runs or none does. `decoder` is null when its path did
// not fit.
ObjectHandle StartDecoder(const WCHAR *decoder, const FilePaths &paths)
{
    WCHAR arguments[kDecoderArgChars];
    WCHAR commandLine[kDecoderCommandChars];
    if (!decoder || !ComposePath(arguments, L"-d -s \"%s\" \"%s\" \"%s\"", paths.source, paths.delta, paths.target) ||
        !ComposePath(commandLine, L"\"%s\" %s", decoder, arguments))
        return ObjectHandle();
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(decoder, commandLine, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process))
        return ObjectHandle();
    CloseHandle(process.hThread);
    return ObjectHandle(process.hProcess);
}

// A decoder that has not finished by then never will: it is ended and fails.
constexpr DWORD kDecoderTimeoutMs = 10 * 60 * 1000;

bool DecoderSucceeded(const ObjectHandle &process)
{
    HANDLE handle = process.Get();
    if (WaitResponsive(&handle, 1, kDecoderTimeoutMs) != WAIT_OBJECT_0) {
        // Its files are put back only once it has let go of them.
        if (TerminateProcess(handle, 1))
            WaitForSingleObject(handle, INFINITE);
        return false;
    }
    DWORD exitCode;
    return GetExitCodeProcess(handle, &exitCode) && exitCode == 0;
}

// Puts the target's own file back where it was, over whatever the decoder
// left there, so that a failed step leaves no managed file missing.
void RestoreOriginal(const WCHAR *name)
{
    FilePaths paths;
    if (!ComposeFilePaths(name, &paths))
        return;
    DeleteFileW(paths.target);
    MoveFileW(paths.source, paths.target);
}

// Decoders run side by side, each on its own three files, but no more of
// them than there are processors.
size_t DecoderSlots()
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return system.dwNumberOfProcessors > 0 ? system.dwNumberOfProcessors : 1;
}

struct Decoding {
    size_t file;           // index in ManagedFiles
    ObjectHandle process;  // invalid when the decoder could not be started
};

} // namespace

bool PatchResources()
{
    WCHAR decoder[kPathChars];
    bool composed = ComposePath(decoder, kDecoderFormat, SetupDir);
    BeginStep(L"Изменяю файлы ресурсов...");

    Decoding decodings[kManagedFileCount];
    size_t started = 0, finished = 0;
    const size_t slots = DecoderSlots();
    // The first managed file, in list order, that could not be changed.
    size_t failedFile = kManagedFileCount;
    // After the first failure no further file is touched.
    bool stop = false;
    auto fail = [&](size_t file) {
        if (file < failedFile)
            failedFile = file;
        stop = true;
    };
    auto finishOldest = [&]() {
        Decoding &d = decodings[finished++];
        bool succeeded = d.process.IsValid() && DecoderSucceeded(d.process);
        d.process.Close();
        if (!succeeded) {
            RestoreOriginal(ManagedFiles[d.file]);
            fail(d.file);
        }
    };

    for (size_t i = 0; ManagedFiles[i] && !stop; i++) {
        FilePaths paths;
        if (!ComposeFilePaths(ManagedFiles[i], &paths)) {
            fail(i);
            break;
        }
        if (!PathExists(paths.delta))
            continue;
        if (started - finished == slots) {
            finishOldest();
            if (stop)
                break;
        }
        // The target's file is still in place when this fails.
        if (!MoveFileW(paths.target, paths.source)) {
            fail(i);
            break;
        }
        Decoding &d = decodings[started++];
        d.file = i;
        d.process = StartDecoder(composed ? decoder : nullptr, paths);
        if (!d.process.IsValid())
            stop = true;  // restored and reported below, with the others
    }
    // Every decoder started is waited for, even after a failure, so that no
    // file is left half written and every failed one gets its original back.
    while (finished < started)
        finishOldest();

    if (failedFile == kManagedFileCount) {
        AppendLine(StepOk);
        return true;
    }
    AppendLine(StepFailed);
    WCHAR detail[kPathChars + 64];
    if (ComposePath(detail, L"** Не удалось изменить файл %s.", ManagedFiles[failedFile]))
        AppendLine(detail);
    return false;
}
