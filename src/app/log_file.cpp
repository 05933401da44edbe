#include "app/log_file.h"

bool FileLogView::Open(const WCHAR *path)
{
    // Others may read the log while it grows (a script's tail, a viewer).
    file_ = ObjectHandle(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    static const char kByteOrderMark[] = "\xEF\xBB\xBF";
    DWORD done = 0;
    return file_.IsValid() && WriteFile(file_.Get(), kByteOrderMark, 3, &done, nullptr) && done == 3;
}

void FileLogView::Show(const WCHAR *text)
{
    size_t length = wcslen(text);
    // A surrogate pair cut by a nearly full log is not written half.
    if (length > written_ && IS_HIGH_SURROGATE(text[length - 1]))
        length--;
    // The log only grows: what is new is written. Three bytes hold any
    // character, a surrogate pair taking four for its two.
    if (length <= written_)
        return;
    char bytes[kLogChars * 3];
    int size = WideCharToMultiByte(CP_UTF8, 0, text + written_, static_cast<int>(length - written_), bytes,
                                   sizeof(bytes), nullptr, nullptr);
    DWORD done = 0;
    if (size > 0 && WriteFile(file_.Get(), bytes, static_cast<DWORD>(size), &done, nullptr) &&
        done == static_cast<DWORD>(size))
        written_ = length;
}
