// Whether every path Install composes (the table in checks/install_paths.h)
// fits the buffer it is composed in: a path that does not fit stops Install
// halfway, so start-up refuses it first.
#pragma once
#include <windows.h>

// The longest relative paths below a folder, files and folders apart: a
// folder's walk also composes its search pattern, two characters longer.
// 0 when there is none.
struct TreeReach {
    size_t file = 0;
    size_t folder = 0;
};

// The lengths, in characters, that Install's paths are composed from.
struct PathRoomInput {
    size_t package = 0;        // the package folder, the longer of its given and its absolute form
    size_t target = 0;         // the Sibelius 6 folder
    TreeReach packageFiles;    // below the package's `files`, laid over the target
    TreeReach english;         // below the target's English folder, copied into the Spanish one
    TreeReach spanish;         // below the target's Spanish folder, cleared
};

enum class PathRoom { Enough, PackageTooLong, TargetTooLong };

// The package side is judged first: its message is the one a user can act on
// at once, by moving the unpacked folder.
PathRoom RoomForPaths(const PathRoomInput &input);

// Fills `input` from SetupDir and TargetDir and by walking the three trees.
// A tree that is missing or cannot be listed adds nothing; a path inside it
// too long to walk makes its side too long.
void MeasurePathRoom(PathRoomInput *input);
