// The installation's backup: the work folder of a complete installation,
// renamed (checks/package.h names it and its entries). What a removal needs is
// judged here, once: whether the backup can give Sibelius 6 back as it was.
#pragma once
#include <windows.h>

#include "common/handles.h"
#include "common/paths.h"

class Journal;

// Where the original that the journal numbers `number` is kept: in the work
// folder until the commit, then with `inBackup` in the backup.
bool OriginalPath(unsigned number, bool inBackup, WCHAR (&path)[kPathChars]);

// The list of every file and folder the installation created in the target
// folder, from the changes `journal` lists, written to `path` as one change.
// It is UTF-16 text, one name a line, relative to TargetDir, a folder's
// with a trailing backslash, each line ended by CR LF; the last line holds
// the CRC-32 of all the bytes before it in eight hex digits. A list without
// that line, or whose CRC does not check out, was not written whole.
bool WriteCreatedList(const Journal &journal, const WCHAR *path);

// Reads the list at `path` into `text`: its names, `chars` characters
// ended by a zero, without the CRC line. False when it does not read whole.
bool ReadCreatedList(const WCHAR *path, HeapBlock &text, size_t *chars);

// Whether the translation is installed with a usable backup: the marker is
// there, and the backup whole: its journal reads whole, is committed and
// names only paths below the Sibelius folder, every original it names is in
// the backup, and the created-files list reads whole.
bool HasUsableBackup();
