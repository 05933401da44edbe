// What would stop an installation, found before it changes anything: a file
// it must replace or remove that another program holds, a folder it may not
// write to, a volume without room for what it writes.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "common/handles.h"
#include "common/paths.h"

struct Obstacle {
    enum Kind {
        None, InUse, FolderInUse, ReadOnly, NoRights, NoKeyRights, NoSpace, Replaced, TooLongAside
    } kind = None;
    // InUse, ReadOnly: the file; FolderInUse, NoRights: the folder;
    // NoKeyRights: the registry key;
    // Replaced: what the installation made, now of another kind;
    // TooLongAside: what a removal could not keep aside, its path too long
    WCHAR path[kWalkPathChars] = {};
    WCHAR drive[kPathChars] = {};     // NoSpace: the volume, as "C:"
    uint64_t neededMb = 0, freeMb = 0;

    // Held by another program, which closing it cures.
    bool InUseByAnother() const { return kind == InUse || kind == FolderInUse; }
};

// The obstacle a failed call's error shows: a file or folder in use (NAME
// names it), a read-only file (NAME), no right to write (into the folder of
// NAME), or a full disk (on NAME's volume). False for any other error.
bool ObstacleFromError(DWORD error, const WCHAR *name, Obstacle *obstacle);

enum class EntryScope;

// Looks for an obstacle to installing from SetupDir into TargetDir, all but
// the Spanish folder's files (see FolderRemovalCheck), and, unless `entry` is
// null, chooses where the entry in "Programs and Features" goes. True when
// one was found.
bool FindInstallObstacle(Obstacle *obstacle, EntryScope *entry);

class Journal;

// Looks for what a removal may not change with this account's rights: the
// folders it writes into (the Sibelius folder, its Resources folder, the
// backup), the backup's journal, the entry in "Programs and Features". True
// when one was found. Needs only TargetDir: it runs before the journal is
// read, and decides whether a removal asks for an administrator's rights.
bool FindRemovalRightsObstacle(Obstacle *obstacle);

struct JournalRecord;

// Whether what stands where the change `r` made something, `target`, is of
// the kind it made: a file added, a folder created, and in place of an
// original what is of the original's kind. Nothing there is no obstacle.
bool IsOfItsKind(const JournalRecord &r, const WCHAR *target);

// Looks for an obstacle to removing the installation that `journal` lists:
// one of the above, a file or folder of the translation it takes away that
// cannot go, or one that is no longer of the kind the installation made (a
// folder where it wrote a file, a link where it made a folder): the removal
// would stop at it halfway. True when one was found.
bool FindRemovalObstacle(const Journal &journal, Obstacle *obstacle);

// Whether every file of a folder could be removed, as the old Spanish folder
// is once the installation is complete. Its thousands of files are opened one
// by one, which takes about as long as building the new folder, so the look
// runs on a thread of its own meanwhile.
class FolderRemovalCheck {
public:
    explicit FolderRemovalCheck(const WCHAR *folder);   // starts the look
    ~FolderRemovalCheck();                              // waits for it
    FolderRemovalCheck(const FolderRemovalCheck &) = delete;
    FolderRemovalCheck &operator=(const FolderRemovalCheck &) = delete;

    // Waits for the look. True, with `obstacle` set, when something in the
    // folder stops the installation; a folder that is not there stops nothing.
    bool Found(Obstacle *obstacle);

private:
    static DWORD WINAPI Look(void *self);

    WCHAR folder_[kPathChars] = {}, blocked_[kWalkPathChars] = {};
    bool removable_ = true;
    DWORD error_ = 0;
    ObjectHandle thread_;
};

// What Install writes, in bytes: in the target's volume (the new language
// folder, the package's files, the rebuilt files, the backup's copy of the
// installer and list of what was created).
// The room the backup's list of what the installation created is given: 2,000
// names of 250 characters.
constexpr uint64_t kCreatedListRoom = 1 << 20;
struct InstallWrites {
    uint64_t target = 0;
};
bool MeasureInstallWrites(InstallWrites *writes);

// Megabytes as the messages give them: what is needed rounded up, what is
// free rounded down, so that "нужно" never reads less than "свободно" when
// the space does not suffice.
uint64_t NeededMb(uint64_t bytes);
uint64_t FreeMb(uint64_t bytes);
