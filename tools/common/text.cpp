/*
 * Converts between UTF-16 and UTF-8 in two calls, one to learn the length and one to fill a string
 * of that size, and builds little-endian bytes and error messages.
 */
#include "text.h"
#include "common/paths.h"

std::string Utf8(const std::wstring &text)
{
    // The conversion call treats a length of 0 as an error, so empty text returns early.
    if (text.empty())
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring FromUtf8(const std::string &text)
{
    if (text.empty())
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], n);
    return out;
}

std::string Le32(uint32_t value)
{
    std::string s(4, '\0');
    // 0x01020304 becomes the bytes 04 03 02 01.
    for (int i = 0; i < 4; i++)
        s[i] = static_cast<char>(value >> (8 * i));
    return s;
}

std::wstring WithSystemError(const std::wstring &message, DWORD error)
{
    if (error == ERROR_SUCCESS)
        return message;
    WCHAR text[512];
    // Some system messages contain inserts such as %1; no arguments are passed for them, so they
    // must be left unexpanded.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             COUNTOF(text), nullptr);
    while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' '))
        n--;
    return n == 0 ? message : message + L": " + std::wstring(text, n);
}
