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

// What ListFolder hands each entry to, with the caller's `context`.
typedef bool (*ListVisit)(void *context, const WIN32_FIND_DATAW &data);

// Calls visit(context, data) for every entry that the search `pattern` (a
// folder's path and "\\*") finds, but "." and "..", until visit returns
// false. The pattern is read before the first visit, so its buffer may be
// used meanwhile. Unreadable when the folder cannot be listed, or not to its
// end.
Listing ListFolder(const WCHAR *pattern, ListVisit visit, void *context);

// The same for any callable taking the find data. The listing itself is
// compiled once, not once for each walk: setup.exe has a dozen of them.
template <class Visit>
Listing ListFolder(const WCHAR *pattern, Visit visit)
{
    return ListFolder(pattern, [](void *context, const WIN32_FIND_DATAW &data) -> bool {
        return (*static_cast<Visit *>(context))(data);
    }, &visit);
}

// What WalkTree hands each entry to, with the caller's `context`.
typedef bool (*WalkVisit)(void *context, const WalkEntry &entry);

// Calls visit(context, entry) for every entry below the folder that `root`
// names, a folder before what lies in it, until visit returns false. Links to
// folders are entered only with `followLinks`. A folder that is missing or
// cannot be listed adds nothing. False when visit stopped the walk; `root`
// is as it was either way.
bool WalkTree(WCHAR (&root)[kWalkPathChars], bool followLinks, WalkVisit visit, void *context);

// The same for any callable taking the WalkEntry, the walk compiled once.
template <class Visit>
bool WalkTree(WCHAR (&root)[kWalkPathChars], bool followLinks, Visit visit)
{
    return WalkTree(root, followLinks, [](void *context, const WalkEntry &entry) -> bool {
        return (*static_cast<Visit *>(context))(entry);
    }, &visit);
}
