/*
 * Turns the transcript's UTF-16 text into UTF-8 and writes it to the log file piece by piece. Open
 * comes first and writes the mark; after it all text, the header's and the exit code's included,
 * goes through Add. The file handle is the only state kept between calls, and while it is invalid
 * Add drops what it is given.
 */
#include "app/log_file.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/product.h"
#include "common/security.h"

// How many characters are converted at a time: a piece of any length is
// written, in chunks, without a buffer of its size.
constexpr int kChunkChars = 512;

bool FileLogView::Open(const WCHAR *path)
{
    // Others may read the log while it grows (a script's tail, a viewer).
    file_ = ObjectHandle(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    static const char kByteOrderMark[] = "\xEF\xBB\xBF";
    DWORD done = 0;
    return file_.IsValid() && WriteFile(file_.Get(), kByteOrderMark, 3, &done, nullptr) && done == 3;
}

void FileLogView::Add(const WCHAR *piece)
{
    if (!file_.IsValid())
        return;
    // Three bytes per UTF-16 unit is the most UTF-8 needs: a surrogate pair takes four bytes for
    // its two units. So 512 units fit in 1536 bytes.
    char bytes[kChunkChars * 3];
    // With 1000 characters and a high surrogate at index 511, the first chunk is cut to 511 and
    // the second takes the other 489, pair included.
    for (int left = static_cast<int>(wcslen(piece)); left > 0;) {
        int chars = left < kChunkChars ? left : kChunkChars;
        // A surrogate pair is converted whole, in the next chunk.
        if (chars < left && IS_HIGH_SURROGATE(piece[chars - 1]))
            chars--;
        // The length is passed explicitly, so no terminating null is converted or written.
        int size = WideCharToMultiByte(CP_UTF8, 0, piece, chars, bytes, sizeof(bytes), nullptr, nullptr);
        DWORD done = 0;
        // A failed conversion or write drops the rest of this piece; the next call tries again.
        if (size <= 0 || !WriteFile(file_.Get(), bytes, static_cast<DWORD>(size), &done, nullptr))
            return;
        piece += chars;
        left -= chars;
    }
}

void FileLogView::WriteLine(const WCHAR *label, const WCHAR *value)
{
    Add(label);
    Add(value);
    Add(L"\r\n");
}

// The version Windows itself reports: GetVersionEx tells a program without
// a manifest that names the newer versions that it runs on Windows 8.
static void DescribeWindows(WCHAR (&text)[192])
{
    OSVERSIONINFOEXW version = {};
    // RtlGetVersion needs the structure's size filled in before the call.
    version.dwOSVersionInfoSize = sizeof(version);
    typedef LONG(WINAPI * RtlGetVersionFunction)(OSVERSIONINFOEXW *);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
        ntdll ? reinterpret_cast<void *>(GetProcAddress(ntdll, "RtlGetVersion")) : nullptr);
    SYSTEM_INFO system = {};
    // Unlike GetSystemInfo, this tells a 32-bit process on 64-bit Windows the real processor
    // architecture.
    GetNativeSystemInfo(&system);
    bool bits64 = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
                system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64 ||
                system.wProcessorArchitecture == 12;   // PROCESSOR_ARCHITECTURE_ARM64
    const WCHAR *bits = bits64 ? L"64-bit" : L"32-bit";
    if (!rtlGetVersion || rtlGetVersion(&version) != 0) {
        wsprintfW(text, L"%s, %s", MSG_LOG_UNKNOWN, bits);
        return;
    }
    // Both formats take the same five arguments; the second only leaves out the space before an
    // empty service pack, as in "10.0.19045, 64-bit" against "6.1.7601 Service Pack 1, 64-bit".
    // The longest result, with ten-digit numbers and 127 characters of service pack, is 168
    // characters, within the 192.
    wsprintfW(text, version.szCSDVersion[0] ? L"%lu.%lu.%lu %s, %s" : L"%lu.%lu.%lu%s, %s",
              version.dwMajorVersion, version.dwMinorVersion, version.dwBuildNumber, version.szCSDVersion, bits);
}

void FileLogView::WriteHeader(const WCHAR *targetFolder)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    WCHAR date[32];
    wsprintfW(date, L"%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
              now.wSecond);
    WriteLine(MSG_LOG_DATE, date);
    // Caption and version share one line: only the WriteLine that follows ends it.
    Add(MSG_LOG_INSTALLER);
    Add(kInstallerCaption);
    WriteLine(MSG_LOG_VERSION, kInstallerVersionText);
    WriteLine(MSG_LOG_COMMAND_LINE, GetCommandLineW());
    WCHAR account[kAccountNameChars];
    WriteLine(MSG_LOG_ACCOUNT, ReadAccountName(account) ? account : MSG_LOG_UNKNOWN);
    WCHAR computer[MAX_COMPUTERNAME_LENGTH + 1];
    // Goes in as the buffer's size, with room for the terminating null.
    DWORD chars = COUNTOF(computer);
    WriteLine(MSG_LOG_COMPUTER, GetComputerNameW(computer, &chars) ? computer : MSG_LOG_UNKNOWN);
    WCHAR windows[192];
    DescribeWindows(windows);
    WriteLine(MSG_LOG_WINDOWS, windows);
    WriteLine(MSG_LOG_TARGET, targetFolder[0] ? targetFolder : MSG_LOG_TARGET_NOT_FOUND);
    Add(L"\r\n");
}

// Called at the end of a run even when no log was asked for; Add then ignores the text.
void FileLogView::End(int code)
{
    WCHAR number[16];
    wsprintfW(number, L"%d", code);
    WriteLine(MSG_LOG_EXIT_CODE, number);
}
