// Path composition and the existence tests used throughout the program.
#pragma once
#include <windows.h>
#include <stddef.h>

template <typename T, size_t N>
constexpr size_t CountOf(T (&)[N]) { return N; }
#define COUNTOF(a) CountOf(a)

// Buffer sizes for composed paths: one MAX_PATH for the steps, more inside the
// recursive walks, which go below the folders the steps name.
constexpr size_t kPathChars = MAX_PATH;
constexpr size_t kWalkPathChars = 1024;

// Fills `buf` from `format`, in which every "%s" takes the next argument and
// "%%" stands for one percent sign. Fails, leaving `buf` empty, when the
// result does not fit or the arguments do not match the format: a path is
// never cut short into another one.
bool ComposePathList(WCHAR *buf, size_t bufChars, const WCHAR *format,
                     const WCHAR *const *args, size_t argCount);

template <size_t N, typename... Args>
bool ComposePath(WCHAR (&buf)[N], const WCHAR *format, Args... args)
{
    const WCHAR *list[] = {args..., nullptr};
    return ComposePathList(buf, N, format, list, sizeof...(Args));
}

// The part of `path` below `folder` (after "folder\\", either case), or
// nullptr when `path` does not lie below it.
const WCHAR *PathBelow(const WCHAR *path, const WCHAR *folder);

// Whether a file or folder, a file, or a folder (or a link to one) stands at
// `path`, as its attributes tell. The buffer is left as it is; when nothing
// can be told, GetLastError says why.
bool ExistsAt(const WCHAR *path);
bool IsFileAt(const WCHAR *path);
bool IsFolderAt(const WCHAR *path);

// True when a file or folder exists at `path`, found by a search, for a path
// that may end in a backslash: that one is removed from the caller's buffer
// first, since the search needs a name.
bool PathExists(WCHAR *path);
