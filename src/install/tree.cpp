#include "install/tree.h"
#include "common/busy.h"
#include "common/changes.h"
#include "common/handles.h"
#include "common/paths.h"

namespace {

bool IsDotEntry(const WIN32_FIND_DATAW &entry)
{
    return !wcscmp(entry.cFileName, L".") || !wcscmp(entry.cFileName, L"..");
}

bool IsFolder(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A junction or a symbolic link to a folder. What lies behind it is not part
// of the folder that holds the link, so clearing must never go through it.
bool IsFolderLink(DWORD attributes)
{
    return IsFolder(attributes) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Removes everything below `folder`, which the caller knows is no link. A
// link met below it is removed as one entry; Windows removes a folder link
// with RemoveDirectoryW and leaves its target alone.
bool ClearFolder(const WCHAR *folder, bool keepRoot)
{
    WCHAR pattern[kWalkPathChars];
    if (!ComposePath(pattern, L"%s\\*", folder))
        return false;
    WIN32_FIND_DATAW entry;
    FindHandle find(FindFirstFileW(pattern, &entry));
    if (!find.IsValid())
        return false;
    do {
        KeepResponsive();
        if (IsDotEntry(entry))
            continue;
        // A path that does not fit is never cut short: it would name
        // another file, which would then be deleted in its place.
        WCHAR child[kWalkPathChars];
        if (!ComposePath(child, L"%s\\%s", folder, entry.cFileName))
            return false;
        bool removed;
        if (IsFolderLink(entry.dwFileAttributes))
            removed = ChangeRemoveFolder(child);
        else if (IsFolder(entry.dwFileAttributes))
            removed = ClearFolder(child, false);
        else
            removed = ChangeDeleteFile(child);
        if (!removed)
            return false;
    } while (FindNextFileW(find.Get(), &entry));
    find.Close();
    if (GetLastError() != ERROR_NO_MORE_FILES)
        return false;
    return keepRoot || ChangeRemoveFolder(folder);
}

} // namespace

bool ClearTree(const WCHAR *folder, bool keepRoot)
{
    // The folder named may itself be a link: removing it removes the link
    // only, and emptying it would empty a folder somewhere else.
    DWORD attributes = GetFileAttributesW(folder);
    if (attributes != INVALID_FILE_ATTRIBUTES && IsFolderLink(attributes))
        return !keepRoot && ChangeRemoveFolder(folder);
    return ClearFolder(folder, keepRoot);
}

bool CopyTree(const WCHAR *source, const WCHAR *destination, FlushQueue *flush)
{
    WCHAR pattern[kWalkPathChars];
    if (!ComposePath(pattern, L"%s\\*", source))
        return false;
    WIN32_FIND_DATAW entry;
    FindHandle find(FindFirstFileW(pattern, &entry));
    if (!find.IsValid())
        return false;

    // The existence test drops a trailing backslash, so the children are
    // composed from this copy of the destination.
    WCHAR target[kWalkPathChars];
    if (!ComposePath(target, L"%s", destination))
        return false;
    if (!PathExists(target) && !ChangeCreateFolder(target))
        return false;

    do {
        KeepResponsive();
        if (IsDotEntry(entry))
            continue;
        WCHAR sourceChild[kWalkPathChars], targetChild[kWalkPathChars];
        if (!ComposePath(sourceChild, L"%s\\%s", source, entry.cFileName) ||
            !ComposePath(targetChild, L"%s\\%s", target, entry.cFileName))
            return false;
        // Links in the source are followed: copying only reads what lies
        // behind them, and a link that loops ends with a path that no longer
        // fits its buffer.
        bool copied = IsFolder(entry.dwFileAttributes) ? CopyTree(sourceChild, targetChild, flush)
                                                       : ChangeCopy(sourceChild, targetChild, true, flush);
        if (!copied)
            return false;
    } while (FindNextFileW(find.Get(), &entry));
    find.Close();
    return GetLastError() == ERROR_NO_MORE_FILES;
}

bool CanRemove(const WCHAR *path)
{
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (!IsFolder(attributes) && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // Asking for delete access while sharing everything fails exactly when
    // another program's handle does not share deletion.
    ObjectHandle probe(CreateFileW(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr));
    return probe.IsValid();
}

bool CanRemoveTree(const WCHAR *folder, WCHAR *blocked)
{
    auto block = [&](const WCHAR *path) {
        DWORD err = GetLastError();
        ComposePathList(blocked, kWalkPathChars, L"%s", &path, 1);
        SetLastError(err);
        return false;
    };
    if (!CanRemove(folder))
        return block(folder);
    DWORD attributes = GetFileAttributesW(folder);
    if (IsFolderLink(attributes))
        return true;
    WCHAR pattern[kWalkPathChars];
    if (!ComposePath(pattern, L"%s\\*", folder))
        return block(folder);
    WIN32_FIND_DATAW entry;
    FindHandle find(FindFirstFileW(pattern, &entry));
    if (!find.IsValid())
        return block(folder);
    do {
        if (IsDotEntry(entry))
            continue;
        WCHAR child[kWalkPathChars];
        if (!ComposePath(child, L"%s\\%s", folder, entry.cFileName))
            return block(folder);
        KeepResponsive();
        bool removable = IsFolder(entry.dwFileAttributes) ? CanRemoveTree(child, blocked) : CanRemove(child);
        if (!removable)
            return IsFolder(entry.dwFileAttributes) ? false : block(child);
    } while (FindNextFileW(find.Get(), &entry));
    find.Close();
    return GetLastError() == ERROR_NO_MORE_FILES || block(folder);
}
