/*
 * Builds paths from a format into a caller's fixed buffer, compares a path with a folder, and asks
 * the file system what stands at a path.
 */
#include "common/paths.h"
#include "common/handles.h"

bool ComposePathList(WCHAR *buf, size_t bufChars, const WCHAR *format,
                     const WCHAR *const *args, size_t argCount)
{
    if (bufChars == 0)
        return false;
    size_t len = 0, used = 0;
    auto put = [&](WCHAR c) {
        // Keeps one place for the terminator: a buffer of 4 takes 3 characters and refuses the
        // fourth.
        if (len + 1 >= bufChars)
            return false;
        buf[len++] = c;
        return true;
    };
    for (const WCHAR *f = format; *f; f++) {
        bool ok;
        if (f[0] == L'%' && f[1] == L's') {
            f++;
            if (used == argCount || !args[used]) {
                buf[0] = 0;
                return false;
            }
            ok = true;
            for (const WCHAR *s = args[used++]; *s && ok; s++)
                ok = put(*s);
        } else if (f[0] == L'%' && f[1] == L'%') {
            f++;
            ok = put(L'%');
        } else {
            // A percent sign followed by anything but "s" or "%" fails the whole composition.
            ok = f[0] != L'%' && put(*f);
        }
        if (!ok) {
            buf[0] = 0;
            return false;
        }
    }
    buf[len] = 0;
    if (used != argCount) {
        buf[0] = 0;
        return false;
    }
    return true;
}

const WCHAR *PathBelow(const WCHAR *path, const WCHAR *folder)
{
    size_t len = wcslen(folder);
    // For the folder "C:\A", "c:\a\b" gives "b", while "C:\AB" gives nullptr because a backslash
    // must follow the match. The folder is therefore passed without a trailing backslash.
    return !_wcsnicmp(path, folder, len) && path[len] == L'\\' ? path + len + 1 : nullptr;
}

bool ExistsAt(const WCHAR *path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsFileAt(const WCHAR *path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFolderAt(const WCHAR *path)
{
    DWORD attributes = GetFileAttributesW(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be ruled
    // out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathExists(WCHAR *path)
{
    size_t len = wcslen(path);
    // Removes one backslash at most, and the caller's buffer stays shortened whatever the result.
    if (len > 0 && path[len - 1] == L'\\')
        path[len - 1] = 0;
    WIN32_FIND_DATAW fd;
    FindHandle find(FindFirstFileW(path, &fd));
    return find.IsValid();
}
