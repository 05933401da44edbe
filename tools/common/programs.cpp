#include "programs.h"
#include <vector>
#include "files.h"
#include "temp_dir.h"

HANDLE StartProgram(const std::wstring &exe, const std::wstring &arguments, HANDLE output)
{
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
    std::vector<WCHAR> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back(0);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    if (output) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = si.hStdError = output;
    }
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(exe.c_str(), mutableLine.data(), nullptr, nullptr, output != nullptr, CREATE_NO_WINDOW,
                        nullptr, nullptr, &si, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

bool WaitProgram(HANDLE process, DWORD *exitCode, DWORD timeoutMs)
{
    if (!process)
        return false;
    bool ended = WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0 && GetExitCodeProcess(process, exitCode);
    if (!ended)
        TerminateProcess(process, 1);
    CloseHandle(process);
    return ended;
}

bool RunProgram(const std::wstring &exe, const std::wstring &arguments, DWORD *exitCode, std::string *output,
                DWORD timeoutMs)
{
    TempDir folder;
    std::wstring outputPath = folder.Path() + L"\\output.txt";
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE file = CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    HANDLE process = StartProgram(exe, arguments, file);
    CloseHandle(file);
    bool ended = WaitProgram(process, exitCode, timeoutMs);
    ReadBytes(outputPath, output);
    return ended;
}

std::wstring ModulePath()
{
    std::vector<WCHAR> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), (DWORD)buf.size());
        if (n == 0)
            return {};
        if (n < buf.size())
            return std::wstring(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
}
