// Starting console programs (the decoder, mkpackage) from the tools, the
// benchmarks and the tests.
#pragma once
#include <windows.h>
#include <string>
#include "common/handles.h"

// Starts `exe` by its full path with `arguments`, hidden (with a console that
// shows no window, unless `flags` say otherwise). Its standard output and
// error go to `output` when one is given (an inheritable handle). Returns
// the process, which is not valid when it could not be started.
ObjectHandle StartProgram(const std::wstring &exe, const std::wstring &arguments, HANDLE output = nullptr,
                          DWORD flags = CREATE_NO_WINDOW);

// Waits for the process, ending it when `timeoutMs` passes first, and fetches
// its exit code. False when it did not end in time.
bool WaitProgram(const ObjectHandle &process, DWORD *exitCode, DWORD timeoutMs = INFINITE);

// Both, with what the program wrote collected in `output`. The output goes
// through a file, so that nothing has to read while the program runs. When
// the program cannot be started, GetLastError says why.
bool RunProgram(const std::wstring &exe, const std::wstring &arguments, DWORD *exitCode, std::string *output,
                DWORD timeoutMs = INFINITE);

// Makes a delta at `delta` that turns the file `from` into `to` with the
// decoder's own encoder, in the form packages ship: djw secondary compression
// (the decoder has no LZMA) and a 64 MiB source window, which holds the
// largest managed file whole (the decoder's own default is smaller). What
// RunProgram returns; `exitCode` and `output` tell how the encoder did.
bool EncodeDelta(const std::wstring &encoder, const std::wstring &from, const std::wstring &to,
                 const std::wstring &delta, DWORD *exitCode, std::string *output, DWORD timeoutMs = INFINITE);

// The machine a Windows program is built for, from its PE header:
// IMAGE_FILE_MACHINE_I386 for 32-bit x86, IMAGE_FILE_MACHINE_AMD64 for
// x86_64. IMAGE_FILE_MACHINE_UNKNOWN (0) for a file that is no Windows
// program; false, with GetLastError saying why, when it cannot be read.
bool ReadProgramMachine(const std::wstring &exe, WORD *machine);

// The running program's full path.
std::wstring ModulePath();
