// The first two start-up checks: where Sibelius 6 is installed, and whether
// it is exactly the release the translation was made for.
#pragma once
#include <windows.h>

bool LocateTarget();        // fills TargetDir
bool CheckTargetVersion();  // needs TargetDir

// The file version of an executable, most significant part first. False when
// it has no version resource or cannot be read.
bool ReadFileVersion(const WCHAR *path, unsigned version[4]);
bool IsTargetVersion(const unsigned version[4]);
