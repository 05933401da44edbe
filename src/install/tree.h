// Recursive folder walks used to rebuild the language folder and to lay the
// package's files over the target. They stop at the first error and leave the
// work done so far in place.
#pragma once
#include <windows.h>
#include "checks/tree_walk.h"
#include "common/busy.h"
#include "common/handles.h"
#include "common/paths.h"

class FlushQueue;

inline bool IsFolder(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// What ForEachEntry hands each entry to, with the caller's `context`.
typedef bool (*EntryVisit)(void *context, const WIN32_FIND_DATAW &entry, const WCHAR *child);

// Visits every entry of `folder` but "." and "..": visit(context, entry,
// child) gets the entry's find data and its full path. A path that does not
// fit is never cut short, since it would name another file: the walk fails
// instead. False when the folder cannot be read to its end or when visit
// returns false. The window is kept responsive between entries.
bool ForEachEntry(const WCHAR *folder, EntryVisit visit, void *context);

// The same for any callable taking the find data and the path, compiled once
// rather than once for each walk.
template <class Visit>
bool ForEachEntry(const WCHAR *folder, Visit visit)
{
    return ForEachEntry(folder, [](void *context, const WIN32_FIND_DATAW &entry, const WCHAR *child) -> bool {
        return (*static_cast<Visit *>(context))(entry, child);
    }, &visit);
}

// What ClearTree does with the folder it was given, once it is empty.
enum class TreeRoot { Keep, Remove };
// What ClearTree does with a read-only file: in a folder Install built itself
// it deletes it (a copy keeps the read-only attribute of its source); in
// anyone else's the attribute is the owner's word, and the walk stops there.
enum class ReadOnlyFiles { Stop, Delete };

// Deletes everything below `folder`, and the folder itself with
// TreeRoot::Remove.
bool ClearTree(const WCHAR *folder, TreeRoot root, ReadOnlyFiles readOnly);

// Copies everything below `source` into `destination`, creating it (one level)
// if needed and overwriting files that exist there. The copies are not yet
// on disk: whoever needs them there flushes the tree.
bool CopyTree(const WCHAR *source, const WCHAR *destination);

// Queues every file below `folder` to be flushed to disk.
bool FlushTree(const WCHAR *folder, FlushQueue &queue);

// Whether `path` (a file, or a folder by itself) could be renamed or deleted
// now: false for a read-only file, and for one that another program holds
// open without letting others delete it.
bool CanRemove(const WCHAR *path);

// Whether the folder and everything below it could be removed now. On false,
// `blocked` names the first entry that could not (a buffer of kWalkPathChars).
bool CanRemoveTree(const WCHAR *folder, WCHAR *blocked);
