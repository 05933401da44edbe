// What would stop an installation, found before it changes anything: a file
// it must replace or remove that another program holds, a folder it may not
// write to, a volume without room for what it writes.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "common/paths.h"

struct Obstacle {
    enum Kind { None, InUse, NoRights, NoSpace } kind = None;
    WCHAR path[kWalkPathChars] = {};  // InUse: the file; NoRights: the folder
    WCHAR drive[kPathChars] = {};     // NoSpace: the volume, as "C:"
    uint64_t neededMb = 0, freeMb = 0;
};

// The obstacle a failed call's error shows: a file in use (NAME names it),
// no right to write (into the folder of NAME), or a full disk (on NAME's
// volume). False for any other error.
bool ObstacleFromError(DWORD error, const WCHAR *name, Obstacle *obstacle);

// Looks for an obstacle to installing from SetupDir into TargetDir. True
// when one was found.
bool FindInstallObstacle(Obstacle *obstacle);

// What Install writes, in bytes: in the target's volume (the new language
// folder, the package's files, the rebuilt files) and in the package's (the
// files its slots receive).
struct InstallWrites {
    uint64_t target = 0, package = 0;
};
bool MeasureInstallWrites(InstallWrites *writes);

// Megabytes as the messages give them: what is needed rounded up, what is
// free rounded down, so that "нужно" never reads less than "свободно" when
// the space does not suffice.
uint64_t NeededMb(uint64_t bytes);
uint64_t FreeMb(uint64_t bytes);
