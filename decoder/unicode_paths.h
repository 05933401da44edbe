/* Forced into xdelta3's sources. xdelta3 takes its file names as char
   strings and opens them through the ANSI API, which cannot name a file in a
   folder whose name the system's ANSI code page lacks (a package unpacked to
   "Загрузки" on a Windows set to a Western code page, say). Here the names
   arrive as UTF-8 (unicode_args.c converts the command line) and are opened
   through the wide API. */
#ifndef SIBRU_UNICODE_PATHS_H
#define SIBRU_UNICODE_PATHS_H

#include <windows.h>
#include <sys/stat.h>

HANDLE Utf8CreateFile(const char *name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                      DWORD disposition, DWORD flags, HANDLE templateFile);
int Utf8Stat(const char *name, struct stat *info);

#undef CreateFile
#define CreateFile Utf8CreateFile
#define stat(name, info) Utf8Stat(name, info)

#endif
