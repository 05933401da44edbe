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
