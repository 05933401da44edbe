#include "checks/tree_walk.h"

Listing ListFolder(const WCHAR *pattern, ListVisit visit, void *context)
{
    WIN32_FIND_DATAW data;
    FindHandle find(FindFirstFileW(pattern, &data));
    if (!find.IsValid())
        return Listing::Unreadable;
    do {
        if (!wcscmp(data.cFileName, L".") || !wcscmp(data.cFileName, L".."))
            continue;
        if (!visit(context, data))
            return Listing::Stopped;
    } while (FindNextFileW(find.Get(), &data));
    return GetLastError() == ERROR_NO_MORE_FILES ? Listing::Whole : Listing::Unreadable;
}

// WalkTree below the folder that `path` holds, `length` characters of it,
// `rootLength` of them the walk's root. The buffer is extended in place for
// each child and cut back after it, so that deep trees cost no more stack
// than their entries.
static bool WalkBelow(WCHAR (&path)[kWalkPathChars], size_t length, size_t rootLength, bool followLinks,
                      WalkVisit visit, void *context)
{
    if (length + 2 >= COUNTOF(path))
        return true;
    wcscpy(path + length, L"\\*");
    bool go = true;
    ListFolder(path, [&](const WIN32_FIND_DATAW &data) {
        const size_t childLength = length + 1 + wcslen(data.cFileName);
        const bool fits = childLength < COUNTOF(path);
        path[length] = 0;
        if (fits) {
            path[length] = L'\\';
            wcscpy(path + length + 1, data.cFileName);
        }
        const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        const bool enter = folder && (followLinks || !link);
        const WalkEntry entry = {fits ? path + rootLength + 1 : nullptr, childLength - rootLength - 1, folder, enter};
        // A folder whose pattern does not fit is already too long by its own
        // length; what lies below it changes nothing.
        go = visit(context, entry) && (!enter || childLength + 2 >= COUNTOF(path) ||
                                       WalkBelow(path, childLength, rootLength, followLinks, visit, context));
        path[length] = 0;
        return go;
    });
    path[length] = 0;
    return go;
}

bool WalkTree(WCHAR (&root)[kWalkPathChars], bool followLinks, WalkVisit visit, void *context)
{
    const size_t length = wcslen(root);
    return WalkBelow(root, length, length, followLinks, visit, context);
}
