// Recursive folder walks used to rebuild the language folder and to lay the
// package's files over the target. They stop at the first error and leave the
// work done so far in place.
#pragma once
#include <windows.h>

class FlushQueue;

// Deletes everything below `folder`, and the folder itself unless keepRoot.
bool ClearTree(const WCHAR *folder, bool keepRoot);

// Copies everything below `source` into `destination`, creating it (one level)
// if needed and overwriting files that exist there.
// With `flush`, every copy is queued there to be made durable.
bool CopyTree(const WCHAR *source, const WCHAR *destination, FlushQueue *flush = nullptr);

// Whether `path` (a file, or a folder by itself) could be renamed or deleted
// now: false for a read-only file, and for one that another program holds
// open without letting others delete it.
bool CanRemove(const WCHAR *path);

// Whether the folder and everything below it could be removed now. On false,
// `blocked` names the first entry that could not (a buffer of kWalkPathChars).
bool CanRemoveTree(const WCHAR *folder, WCHAR *blocked);
