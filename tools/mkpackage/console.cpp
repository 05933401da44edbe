#include "console.h"
#include <algorithm>
#include "text.h"

namespace {

const size_t kConsolePiece = 8192;

void Write(DWORD which, const std::wstring &line)
{
    HANDLE out = GetStdHandle(which);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return;
    // CR LF for every line end, those within a message too: Windows' own.
    std::wstring text;
    for (WCHAR c : line + L"\n")
        if (c == L'\n')
            text += L"\r\n";
        else
            text += c;
    DWORD mode, written;
    if (GetConsoleMode(out, &mode)) {
        // Older consoles refuse a long write whole (a list of thousands of
        // files): it goes in pieces, never between the halves of a character.
        for (size_t at = 0, piece; at < text.size(); at += piece) {
            piece = std::min(text.size() - at, kConsolePiece);
            if (at + piece < text.size() && IS_HIGH_SURROGATE(text[at + piece - 1]))
                piece--;
            WriteConsoleW(out, text.data() + at, DWORD(piece), &written, nullptr);
        }
        return;
    }
    std::string utf8 = Utf8(text);
    WriteFile(out, utf8.data(), DWORD(utf8.size()), &written, nullptr);
}

} // namespace

void PrintOut(const std::wstring &line)
{
    Write(STD_OUTPUT_HANDLE, line);
}

void PrintErr(const std::wstring &line)
{
    Write(STD_ERROR_HANDLE, line);
}

std::wstring Bytes(uint64_t count)
{
    return std::to_wstring(count) + L" bytes";
}

StillWorking::StillWorking(const std::wstring &what)
    : what_(what), start_(GetTickCount()), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    if (stop_.IsValid())
        thread_ = ObjectHandle(CreateThread(nullptr, 0, Run, this, 0, nullptr));
}

StillWorking::~StillWorking()
{
    // The step's error, if it failed, is still to be read.
    DWORD error = GetLastError();
    if (thread_.IsValid()) {
        SetEvent(stop_.Get());
        WaitForSingleObject(thread_.Get(), INFINITE);
    }
    SetLastError(error);
}

DWORD WINAPI StillWorking::Run(void *self)
{
    StillWorking *s = static_cast<StillWorking *>(self);
    while (WaitForSingleObject(s->stop_.Get(), kProgressMs) == WAIT_TIMEOUT)
        PrintOut(L"  " + s->what_ + L", " + std::to_wstring((GetTickCount() - s->start_) / 1000) + L" s...");
    return 0;
}
