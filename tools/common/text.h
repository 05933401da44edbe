// Conversions between the program's UTF-16 text and byte strings, for the
// developer tools, the benchmarks and the tests.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <string>

std::string Utf8(const std::wstring &text);
std::wstring FromUtf8(const std::string &text);

// The four bytes of `value`, least significant first, as checksum files and
// the installation marker hold it.
std::string Le32(uint32_t value);

// `message`, then ": " and what Windows says of `error` in its own words
// (FormatMessage's text, without its line end), so that a tool's error tells
// why an operation failed and not only which. `message` alone when `error` is
// 0, or unknown to the system: no text is better than a wrong one.
std::wstring WithSystemError(const std::wstring &message, DWORD error = GetLastError());
