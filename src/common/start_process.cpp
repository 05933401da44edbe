#include "common/start_process.h"

// Enough to outlast Wine's chance failure: a start that fails with 1359 this
// often is failing for another reason.
constexpr int kStartAttempts = 5;

bool StartProcess(const WCHAR *program, WCHAR *commandLine, Inherit inherit, DWORD flags, void *environment,
                  const WCHAR *folder, STARTUPINFOW *startup, StartedProcess *started)
{
    STARTUPINFOW plain = {};
    plain.cb = sizeof(plain);
    PROCESS_INFORMATION info = {};
    for (int attempt = 1;; attempt++) {
        if (CreateProcessW(program, commandLine, nullptr, nullptr, inherit == Inherit::InheritableHandles, flags,
                           environment, folder, startup ? startup : &plain, &info))
            break;
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == kStartAttempts)
            return false;
    }
    started->process = ObjectHandle(info.hProcess);
    started->thread = ObjectHandle(info.hThread);
    started->id = info.dwProcessId;
    return true;
}
