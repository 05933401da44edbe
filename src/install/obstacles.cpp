#include "install/obstacles.h"
#include "checks/install_paths.h"
#include <restartmanager.h>
#include "checks/package.h"
#include "common/handles.h"
#include "common/state.h"
#include "common/system_dll.h"
#include "install/journal.h"
#include "install/backup.h"
#include "install/undo.h"
#include "install/tree.h"
#include "install/uninstall_key.h"

namespace {

bool FolderOf(const WCHAR *path, WCHAR (&folder)[kWalkPathChars])
{
    if (!ComposePath(folder, L"%s", path))
        return false;
    WCHAR *slash = wcsrchr(folder, L'\\');
    if (slash)
        *slash = 0;
    return true;
}

// The volume a path lies on, as "C:" (or its mount point without the
// trailing backslash).
bool VolumeOf(const WCHAR *path, WCHAR (&volume)[kPathChars])
{
    WCHAR full[kWalkPathChars];
    DWORD len = GetFullPathNameW(path, COUNTOF(full), full, nullptr);
    if (len == 0 || len >= COUNTOF(full) || !GetVolumePathNameW(full, volume, COUNTOF(volume)))
        return false;
    size_t end = wcslen(volume);
    if (end > 0 && volume[end - 1] == L'\\')
        volume[end - 1] = 0;
    return true;
}

// Names relative to TargetDir read better in the log.
const WCHAR *RelativeToTarget(const WCHAR *path)
{
    const WCHAR *below = PathBelow(path, TargetDir);
    return below ? below : path;
}

// Whether the file at `path` could be replaced or removed; the obstacle
// when not.
bool CheckRemovable(const WCHAR *path, Obstacle *obstacle)
{
    if (!ExistsAt(path) || CanRemove(path))
        return true;
    return !ObstacleFromError(GetLastError(), path, obstacle);
}

// Whether a new file can be made in `folder`: a probe that vanishes when
// closed, also if the installer is ended meanwhile.
bool CheckWritable(const WCHAR *folder, Obstacle *obstacle)
{
    WCHAR probe[kWalkPathChars];
    if (!ComposePath(probe, L"%s\\.velmorand.probe", folder))
        return true;
    ObjectHandle file(CreateFileW(probe, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (file.IsValid())
        return true;
    DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_WRITE_PROTECT)
        return true;
    obstacle->kind = Obstacle::NoRights;
    ComposePath(obstacle->path, L"%s", folder);
    return false;
}

// Restart Manager names the programs that hold a file, a running Sibelius
// among them, even where they let others open it. Where the system has none
// (or it reports nothing, as under Wine), the probe of CanRemove decides.
bool HeldByAProgram(const WCHAR *path)
{
    typedef DWORD(WINAPI * StartFn)(DWORD *, DWORD, WCHAR *);
    typedef DWORD(WINAPI * RegisterFn)(DWORD, UINT, LPCWSTR *, UINT, RM_UNIQUE_PROCESS *, UINT, LPCWSTR *);
    typedef DWORD(WINAPI * ListFn)(DWORD, UINT *, UINT *, RM_PROCESS_INFO *, DWORD *);
    typedef DWORD(WINAPI * EndFn)(DWORD);
    static HMODULE dll = LoadSystemDll(L"rstrtmgr.dll");
    if (!dll)
        return false;
    auto start = reinterpret_cast<StartFn>(reinterpret_cast<void *>(GetProcAddress(dll, "RmStartSession")));
    auto add = reinterpret_cast<RegisterFn>(reinterpret_cast<void *>(GetProcAddress(dll, "RmRegisterResources")));
    auto list = reinterpret_cast<ListFn>(reinterpret_cast<void *>(GetProcAddress(dll, "RmGetList")));
    auto end = reinterpret_cast<EndFn>(reinterpret_cast<void *>(GetProcAddress(dll, "RmEndSession")));
    if (!start || !add || !list || !end)
        return false;
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (start(&session, 0, key) != ERROR_SUCCESS)
        return false;
    UINT needed = 0, count = 0;
    DWORD reasons = 0;
    bool held = add(session, 1, &path, 0, nullptr, 0, nullptr) == ERROR_SUCCESS &&
                list(session, &needed, &count, nullptr, &reasons) == ERROR_MORE_DATA && needed > 0;
    end(session);
    return held;
}

bool CheckManagedFile(const WCHAR *path, Obstacle *obstacle)
{
    if (HeldByAProgram(path)) {
        obstacle->kind = Obstacle::InUse;
        ComposePath(obstacle->path, L"%s", RelativeToTarget(path));
        return false;
    }
    return CheckRemovable(path, obstacle);
}

// Every file of the package's `files` folder that replaces one in the
// target, and the sizes of all of them.
bool WalkPackageFiles(const WCHAR *source, const WCHAR *target, Obstacle *obstacle, uint64_t *bytes)
{
    // The walk stops only at an obstacle. A folder that cannot be read is
    // left to the installation itself, which then names the cause.
    bool clear = true;
    ForEachEntry(source, [&](const WIN32_FIND_DATAW &entry, const WCHAR *sourceChild) {
        WCHAR targetChild[kWalkPathChars];
        if (!ComposePath(targetChild, L"%s\\%s", target, entry.cFileName))
            return true;
        if (IsFolder(entry.dwFileAttributes)) {
            clear = WalkPackageFiles(sourceChild, targetChild, obstacle, bytes);
        } else {
            *bytes += uint64_t(entry.nFileSizeHigh) << 32 | entry.nFileSizeLow;
            clear = !obstacle || CheckRemovable(targetChild, obstacle);
        }
        return clear;
    });
    return clear;
}

uint64_t TreeBytes(const WCHAR *folder)
{
    uint64_t bytes = 0;
    WalkPackageFiles(folder, folder, nullptr, &bytes);
    return bytes;
}

uint64_t FileBytes(const WCHAR *path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data))
        return 0;
    return uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

bool CheckSpace(const WCHAR *folder, uint64_t bytes, Obstacle *obstacle)
{
    ULARGE_INTEGER available;
    WCHAR volume[kPathChars];
    if (bytes == 0 || !VolumeOf(folder, volume) || !GetDiskFreeSpaceExW(folder, &available, nullptr, nullptr) ||
        available.QuadPart >= bytes)
        return true;
    obstacle->kind = Obstacle::NoSpace;
    ComposePath(obstacle->drive, L"%s", volume);
    obstacle->neededMb = NeededMb(bytes);
    obstacle->freeMb = FreeMb(available.QuadPart);
    return false;
}

} // namespace

uint64_t NeededMb(uint64_t bytes)
{
    return (bytes + (1u << 20) - 1) >> 20;
}

uint64_t FreeMb(uint64_t bytes)
{
    return bytes >> 20;
}

bool ObstacleFromError(DWORD error, const WCHAR *name, Obstacle *obstacle)
{
    switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        obstacle->kind = IsFolderAt(name) ? Obstacle::FolderInUse : Obstacle::InUse;
        return ComposePath(obstacle->path, L"%s", RelativeToTarget(name));
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: {
        if (IsEntryKeyName(name)) {
            obstacle->kind = Obstacle::NoKeyRights;
            return ComposePath(obstacle->path, L"%s", name);
        }
        // Windows refuses to replace or delete a read-only file whatever the
        // account's rights, so the attribute, not the folder, is named.
        DWORD attributes = GetFileAttributesW(name);
        if (attributes != INVALID_FILE_ATTRIBUTES && !IsFolder(attributes) && (attributes & FILE_ATTRIBUTE_READONLY)) {
            obstacle->kind = Obstacle::ReadOnly;
            return ComposePath(obstacle->path, L"%s", RelativeToTarget(name));
        }
        obstacle->kind = Obstacle::NoRights;
        return FolderOf(name, obstacle->path);
    }
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: {
        obstacle->kind = Obstacle::NoSpace;
        WCHAR folder[kWalkPathChars];
        ULARGE_INTEGER available = {};
        if (!FolderOf(name, folder) || !VolumeOf(folder, obstacle->drive))
            return false;
        GetDiskFreeSpaceExW(folder, &available, nullptr, nullptr);
        obstacle->neededMb = 0;
        obstacle->freeMb = FreeMb(available.QuadPart);
        return true;
    }
    }
    return false;
}

bool MeasureInstallWrites(InstallWrites *writes)
{
    WCHAR english[kPathChars], files[kPathChars];
    if (!ComposeInstallPath<InstallPath::LanguageFolder>(english, kEnglishFolder) ||
        !ComposeInstallPath<InstallPath::FilesFolder>(files))
        return false;
    // The backup keeps the originals where they are, and adds a copy of the
    // installer and the list of what was created.
    WCHAR module[kPathChars];
    DWORD len = GetModuleFileNameW(nullptr, module, COUNTOF(module));
    if (len == 0 || len >= COUNTOF(module))
        return false;
    writes->target = TreeBytes(english) + TreeBytes(files) + FileBytes(module) + kCreatedListRoom;
    return ForEachPatchedFile([writes](const PatchedFile &file) {
        // A rebuilt file is about the size of the one it is rebuilt from.
        writes->target += FileBytes(file.target) + FileBytes(file.delta);
        return true;
    }) == kManagedFileCount;
}

// The entry's place, chosen where this account may write it.
static bool ChooseEntryPlace(EntryScope *entry, Obstacle *obstacle)
{
    if (ChooseEntryScope(entry))
        return true;
    obstacle->kind = Obstacle::NoKeyRights;
    EntryKeyName(EntryScope::Machine, obstacle->path);
    return false;
}

// The journal must take the removal's records. A read-only one is no
// matter of rights: the removal clears the attribute itself.
static bool CheckJournalWritable(const WCHAR *backup, Obstacle *obstacle)
{
    WCHAR journal[kPathChars];
    if (!ComposeInstallPath<InstallPath::BackupEntry>(journal, kJournalName))
        return true;
    ObjectHandle file(CreateFileW(journal, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
    DWORD attributes = GetFileAttributesW(journal);
    if (file.IsValid() || GetLastError() != ERROR_ACCESS_DENIED ||
        (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)))
        return true;
    obstacle->kind = Obstacle::NoRights;
    ComposePath(obstacle->path, L"%s", backup);
    return false;
}

// The entry may be wherever an installation put it: each scope that holds
// the key must let it go.
static bool CheckEntryDeletable(Obstacle *obstacle)
{
    for (EntryScope scope : kEntryScopes) {
        if (!MayDeleteUninstallKey(scope)) {
            obstacle->kind = Obstacle::NoKeyRights;
            EntryKeyName(scope, obstacle->path);
            return false;
        }
    }
    return true;
}

bool FindInstallObstacle(Obstacle *obstacle, EntryScope *entry)
{
    *obstacle = Obstacle();
    WCHAR spanish[kPathChars], resources[kWalkPathChars], files[kPathChars];
    if (!ComposeInstallPath<InstallPath::LanguageFolder>(spanish, kSpanishFolder) ||
        !ComposeInstallPath<InstallPath::FilesFolder>(files) || !FolderOf(spanish, resources))
        return false;

    // The folders Install writes into, and the registry.
    if (!CheckWritable(TargetDir, obstacle) || !CheckWritable(resources, obstacle) ||
        (entry && !ChooseEntryPlace(entry, obstacle)))
        return true;

    // The files it replaces: the files the package lays over the target, the
    // managed files it rebuilds.
    uint64_t filesBytes = 0;
    if (!WalkPackageFiles(files, TargetDir, obstacle, &filesBytes))
        return true;
    bool found = false;
    ForEachPatchedFile([&](const PatchedFile &file) {
        found = !CheckManagedFile(file.target, obstacle);
        return !found;
    });
    if (found)
        return true;

    // Room on the target's volume; the package's is only read.
    InstallWrites writes;
    return MeasureInstallWrites(&writes) && !CheckSpace(TargetDir, writes.target, obstacle);
}

bool IsOfItsKind(const JournalRecord &r, const WCHAR *target)
{
    Kind there = KindAt(target), made = r.Info().undo == JournalUndo::DeleteFile ? Kind::File : Kind::Folder;
    WCHAR original[kPathChars];
    if (r.Info().keepsOriginal)
        made = OriginalPath(r.number, JournalPlace::Backup, original) ? KindAt(original) : Kind::Unknown;
    return there == Kind::Nothing || there == made || made == Kind::Unknown;
}

bool FindRemovalRightsObstacle(Obstacle *obstacle)
{
    *obstacle = Obstacle();
    WCHAR spanish[kPathChars], resources[kWalkPathChars], backup[kPathChars];
    if (!ComposeInstallPath<InstallPath::LanguageFolder>(spanish, kSpanishFolder) || !FolderOf(spanish, resources) ||
        !ComposeInstallPath<InstallPath::BackupFolder>(backup))
        return false;
    return !CheckWritable(TargetDir, obstacle) || !CheckWritable(resources, obstacle) ||
           !CheckWritable(backup, obstacle) || !CheckJournalWritable(backup, obstacle) ||
           !CheckEntryDeletable(obstacle);
}

bool FindRemovalObstacle(const Journal &journal, Obstacle *obstacle)
{
    if (FindRemovalRightsObstacle(obstacle))
        return true;
    // What the installation put in place, which the removal takes away: a
    // file the program holds (the translated files among them), or a folder
    // with one that cannot go.
    for (size_t i = 0; i < journal.Changes(); i++) {
        const JournalRecord &r = journal.Change(i);
        WCHAR target[kWalkPathChars], blocked[kWalkPathChars];
        if (r.undone || !r.Info().NamesTarget() || !ComposeInstallPath<InstallPath::TargetEntry>(target, r.arg))
            continue;
        if (!IsOfItsKind(r, target)) {
            obstacle->kind = Obstacle::Replaced;
            ComposePath(obstacle->path, L"%s", r.arg);
            return true;
        }
        if (r.Info().undo == JournalUndo::RemoveFolder)
            continue;
        if (!IsFolderAt(target) ? !CheckManagedFile(target, obstacle)
                                : !CanRemoveTree(target, blocked) && ObstacleFromError(GetLastError(), blocked, obstacle))
            return true;
    }
    return false;
}

FolderRemovalCheck::FolderRemovalCheck(const WCHAR *folder)
{
    if (!ComposePath(folder_, L"%s", folder))
        return;
    thread_ = ObjectHandle(CreateThread(nullptr, 64 * 1024, Look, this, 0, nullptr));
    // Without a thread of its own, the look is taken when it is asked for.
}

FolderRemovalCheck::~FolderRemovalCheck()
{
    if (thread_.IsValid())
        WaitForSingleObject(thread_.Get(), INFINITE);
}

DWORD WINAPI FolderRemovalCheck::Look(void *param)
{
    FolderRemovalCheck *check = static_cast<FolderRemovalCheck *>(param);
    if (ExistsAt(check->folder_) &&
        !CanRemoveTree(check->folder_, check->blocked_)) {
        check->removable_ = false;
        check->error_ = GetLastError();
    }
    return 0;
}

bool FolderRemovalCheck::Found(Obstacle *obstacle)
{
    if (!folder_[0])
        return false;
    if (thread_.IsValid())
        WaitForSingleObject(thread_.Get(), INFINITE);
    else
        Look(this);
    thread_.Close();
    return !removable_ && ObstacleFromError(error_, blocked_, obstacle);
}
