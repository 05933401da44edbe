// The folder walks. ListFolder is the one listing every walk of the program
// goes through, Install's included (install/tree.h). WalkTree is the start-up
// checks' walk below a folder: it measures how far the package's and the
// target's trees reach, and holds the package's entries against the target.
// Unlike Install's walks it changes nothing and fails at nothing: an entry it
// cannot list or compose is left to the check that asks.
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

// How a listing ended.
enum class Listing { Whole, Stopped, Unreadable };

// Calls visit(const WIN32_FIND_DATAW &) for every entry that the search
// `pattern` (a folder's path and "\\*") finds, but "." and "..", until visit
// returns false. The pattern is read before the first visit, so its buffer
// may be used meanwhile. Unreadable when the folder cannot be listed, or not
// to its end.
template <class Visit>
Listing ListFolder(const WCHAR *pattern, Visit visit)
{
    WIN32_FIND_DATAW data;
    FindHandle find(FindFirstFileW(pattern, &data));
    if (!find.IsValid())
        return Listing::Unreadable;
    do {
        if (!wcscmp(data.cFileName, L".") || !wcscmp(data.cFileName, L".."))
            continue;
        if (!visit(data))
            return Listing::Stopped;
    } while (FindNextFileW(find.Get(), &data));
    return GetLastError() == ERROR_NO_MORE_FILES ? Listing::Whole : Listing::Unreadable;
}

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
        go = visit(entry) && (!enter || childLength + 2 >= COUNTOF(path) ||
                              Below(path, childLength, rootLength, followLinks, visit));
        path[length] = 0;
        return go;
    });
    path[length] = 0;
    return go;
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
