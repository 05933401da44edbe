// The one walk of the start-up checks below a folder: it measures how far the
// package's and the target's trees reach, and holds the package's entries
// against the target. Unlike Install's walks it changes nothing and fails at
// nothing: an entry it cannot list or compose is left to the check that asks.
#pragma once
#include <windows.h>
#include <wchar.h>
#include "common/handles.h"
#include "common/paths.h"

// An entry met by WalkTree.
struct WalkEntry {
    const WCHAR *rel;   // its path below the walk's root, or nullptr when the whole path does not fit
    size_t relChars;    // the length of that path, fitting or not
    bool folder;        // a folder or a link to one
    bool entered;       // a folder the walk goes into right after this visit, as far as its buffer allows
};

namespace tree_walk {

// WalkTree below the folder that `path` holds, `length` characters of it,
// `rootLength` of them the walk's root. The buffer is extended in place for
// each child and cut back after it, so that deep trees cost no more stack
// than their entries.
template <class Visit>
bool Below(WCHAR (&path)[kWalkPathChars], size_t length, size_t rootLength, bool followLinks, Visit &visit)
{
    if (length + 2 >= COUNTOF(path))
        return true;
    wcscpy(path + length, L"\\*");
    WIN32_FIND_DATAW data;
    FindHandle find(FindFirstFileW(path, &data));
    path[length] = 0;
    if (!find.IsValid())
        return true;
    do {
        if (!wcscmp(data.cFileName, L".") || !wcscmp(data.cFileName, L".."))
            continue;
        const size_t childLength = length + 1 + wcslen(data.cFileName);
        const bool fits = childLength < COUNTOF(path);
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
        const bool go = visit(entry) && (!enter || childLength + 2 >= COUNTOF(path) ||
                                         Below(path, childLength, rootLength, followLinks, visit));
        path[length] = 0;
        if (!go)
            return false;
    } while (FindNextFileW(find.Get(), &data));
    return true;
}

} // namespace tree_walk

// Calls visit(const WalkEntry &) for every entry below the folder that `root`
// names, a folder before what lies in it, until visit returns false. Links to
// folders are entered only with `followLinks`. A folder that is missing or
// cannot be listed adds nothing. False when visit stopped the walk; `root`
// is as it was either way.
template <class Visit>
bool WalkTree(WCHAR (&root)[kWalkPathChars], bool followLinks, Visit visit)
{
    const size_t length = wcslen(root);
    return tree_walk::Below(root, length, length, followLinks, visit);
}
