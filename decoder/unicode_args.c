/* The decoder's entry point: the wide command line, handed to xdelta3's own
   main as UTF-8, and the file functions that turn UTF-8 names back into
   wide ones (see unicode_paths.h). */
#include <stdlib.h>
#include "unicode_paths.h"

int xd3_main_cmdline(int argc, char **argv);

static wchar_t *WideFromUtf8(const char *text)
{
    int chars = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, NULL, 0);
    wchar_t *wide = chars > 0 ? malloc(chars * sizeof(wchar_t)) : NULL;
    if (wide && !MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, chars)) {
        free(wide);
        wide = NULL;
    }
    return wide;
}

static char *Utf8FromWide(const wchar_t *text)
{
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    char *utf8 = bytes > 0 ? malloc(bytes) : NULL;
    if (utf8 && !WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, bytes, NULL, NULL)) {
        free(utf8);
        utf8 = NULL;
    }
    return utf8;
}

HANDLE Utf8CreateFile(const char *name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                      DWORD disposition, DWORD flags, HANDLE templateFile)
{
    wchar_t *wide = WideFromUtf8(name);
    if (!wide) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = CreateFileW(wide, access, share, security, disposition, flags, templateFile);
    DWORD error = GetLastError();
    free(wide);
    SetLastError(error);
    return file;
}

/* xdelta3 asks only whether a regular file is there. */
int Utf8Stat(const char *name, struct stat *info)
{
    wchar_t *wide = WideFromUtf8(name);
    DWORD attributes = wide ? GetFileAttributesW(wide) : INVALID_FILE_ATTRIBUTES;
    free(wide);
    memset(info, 0, sizeof(*info));
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return -1;
    info->st_mode = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? S_IFDIR : S_IFREG;
    return 0;
}

int wmain(int argc, wchar_t **argv)
{
    char **args = calloc(argc + 1, sizeof(char *));
    if (!args)
        return 1;
    for (int i = 0; i < argc; i++)
        if (!(args[i] = Utf8FromWide(argv[i])))
            return 1;
    return xd3_main_cmdline(argc, args);
}
