/*
 * Runs console programs to their end, collects what they print, and reads facts about executables
 * from their files and paths. RunProgram puts StartProgram and WaitProgram together around an
 * output file in a temporary folder, and EncodeDelta is RunProgram with a fixed set of switches.
 * ReadProgramMachine and ModulePath start nothing. The functions share no state; a process handle
 * passes from StartProgram to WaitProgram.
 */
#include "programs.h"
#include <string.h>
#include <utility>
#include <vector>
#include "common/start_process.h"
#include "files.h"
#include "temp_dir.h"

ObjectHandle StartProgram(const std::wstring &exe, const std::wstring &arguments, HANDLE output, DWORD flags)
{
    // Only the program's path is quoted here; a caller quotes the paths inside `arguments` itself,
    // as EncodeDelta does.
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
    // Starting a process may write into the command line, so it gets its own terminated copy.
    std::vector<WCHAR> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back(0);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    if (output) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = si.hStdError = output;
    }
    StartedProcess started;
    StartProcess(exe.c_str(), mutableLine.data(), output ? Inherit::InheritableHandles : Inherit::Nothing, flags,
                 nullptr, nullptr, &si, &started);
    return std::move(started.process);
}

bool WaitProgram(const ObjectHandle &process, DWORD *exitCode, DWORD timeoutMs)
{
    if (!process.IsValid())
        return false;
    bool ended =
        WaitForSingleObject(process.Get(), timeoutMs) == WAIT_OBJECT_0 && GetExitCodeProcess(process.Get(), exitCode);
    // `exitCode` stays unset after a timeout. The end is only requested here, not waited for.
    if (!ended)
        TerminateProcess(process.Get(), 1);
    return ended;
}

bool RunProgram(const std::wstring &exe, const std::wstring &arguments, DWORD *exitCode, std::string *output,
                DWORD timeoutMs)
{
    TempDir folder;
    if (!folder.IsValid())
        return false;
    std::wstring outputPath = folder / L"output.txt";
    // TRUE makes the handle inheritable; without it the program could not write to the file.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    ObjectHandle file(
        CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
    if (!file.IsValid())
        return false;
    ObjectHandle process = StartProgram(exe, arguments, file.Get());
    // A program that did not start wrote nothing; the error says why.
    if (!process.IsValid())
        return false;
    // The program has its own copy of the handle. This one goes now, so that it does not keep the
    // file open during the reading and the folder's removal.
    file.Close();
    bool ended = WaitProgram(process, exitCode, timeoutMs);
    // Read after a timeout too, so that the caller sees what was written until then.
    ReadBytes(outputPath, output);
    return ended;
}

bool EncodeDelta(const std::wstring &encoder, const std::wstring &from, const std::wstring &to,
                 const std::wstring &delta, DWORD *exitCode, std::string *output, DWORD timeoutMs)
{
    // 67108864 is 64 * 1024 * 1024. True means only that the encoder ended; a failed encoding
    // shows in `exitCode`.
    return RunProgram(encoder, L"-e -f -S djw -B 67108864 -s \"" + from + L"\" \"" + to + L"\" \"" + delta + L"\"",
                      exitCode, output, timeoutMs);
}

bool ReadProgramMachine(const std::wstring &exe, WORD *machine)
{
    *machine = IMAGE_FILE_MACHINE_UNKNOWN;
    std::string bytes;
    if (!ReadBytes(exe, &bytes))
        return false;
    IMAGE_DOS_HEADER dos;
    if (bytes.size() < sizeof(dos))
        return true;
    memcpy(&dos, bytes.data(), sizeof(dos));
    // The signature, then the file header, whose first field is the machine.
    DWORD signature;
    // A negative offset is refused before the cast would make it huge. With an offset of 128 the
    // file needs 128 + 4 + 20 = 152 bytes.
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
        bytes.size() < (size_t)dos.e_lfanew + sizeof(signature) + sizeof(IMAGE_FILE_HEADER))
        return true;
    memcpy(&signature, bytes.data() + dos.e_lfanew, sizeof(signature));
    if (signature != IMAGE_NT_SIGNATURE)
        return true;
    IMAGE_FILE_HEADER header;
    memcpy(&header, bytes.data() + dos.e_lfanew + sizeof(signature), sizeof(header));
    *machine = header.Machine;
    return true;
}

std::wstring ModulePath()
{
    std::vector<WCHAR> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), (DWORD)buf.size());
        if (n == 0)
            return {};
        // A path that does not fit is cut and fills the buffer, so only a smaller count means a
        // whole path; otherwise the buffer doubles, 260 to 520.
        if (n < buf.size())
            return std::wstring(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
}
