// The first two start-up checks: where Sibelius 6 is installed, and whether
// it is exactly the release the translation was made for.
#pragma once
#include <windows.h>

bool LocateTarget();        // fills TargetDir from the registry
// The same step for a Sibelius folder known already: the one that holds the
// backup a removal runs from.
bool LocateTargetAt(const WCHAR *folder);
// The same without a word in the log: `folder` unless empty, else the
// registry's; for what must be known before the log is.
bool FindTargetQuietly(const WCHAR *folder);
bool CheckTargetVersion();  // needs TargetDir

// The file version of an executable, most significant part first. False when
// it has no version resource or cannot be read.
bool ReadFileVersion(const WCHAR *path, unsigned version[4]);
bool IsTargetVersion(const unsigned version[4]);
