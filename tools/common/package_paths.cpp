/*
 * Expands a path format in a single pass, so percent signs inside the inserted texts stay literal.
 */
#include "package_paths.h"

std::wstring PackagePath(const WCHAR *format, const std::wstring &package, const std::wstring &name)
{
    const std::wstring *args[] = {&package, &name};
    size_t used = 0;
    std::wstring path;
    for (const WCHAR *f = format; *f; f++) {
        if (f[0] == L'%' && f[1] == L's' && used < 2) {
            path += *args[used++];
            f++;
        } else if (f[0] == L'%' && f[1] == L'%') {
            path += L'%';
            f++;
        } else {
            path += *f;
        }
    }
    // With no package, "%s\a" gives "\a"; without its backslash the path is relative.
    if (package.empty() && !path.empty() && path[0] == L'\\')
        path.erase(0, 1);
    return path;
}
