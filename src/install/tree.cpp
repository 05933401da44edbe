#include "install/tree.h"
#include "common/busy.h"
#include "common/changes.h"
#include "common/flush_queue.h"
#include "common/handles.h"
#include "common/paths.h"

bool ForEachEntry(const WCHAR *folder, EntryVisit visit, void *context)
{
    WCHAR pattern[kWalkPathChars];
    if (!ComposePath(pattern, L"%s\\*", folder))
        return false;
    return ListFolder(pattern, [&](const WIN32_FIND_DATAW &entry) {
        KeepResponsive();
        WCHAR child[kWalkPathChars];
        return ComposePath(child, L"%s\\%s", folder, entry.cFileName) && visit(context, entry, child);
    }) == Listing::Whole;
}

namespace {

// A junction or a symbolic link to a folder. What lies behind it is not part
// of the folder that holds the link, so clearing must never go through it.
bool IsFolderLink(DWORD attributes)
{
    return IsFolder(attributes) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool IsFolderLinkAt(const WCHAR *path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && IsFolderLink(attributes);
}

// Removes everything below `folder`, which the caller knows is no link. A
// link met below it is removed as one entry; Windows removes a folder link
// with RemoveDirectoryW and leaves its target alone.
bool ClearFolder(const WCHAR *folder, TreeRoot root, ReadOnlyFiles readOnly)
{
    bool cleared = ForEachEntry(folder, [&](const WIN32_FIND_DATAW &entry, const WCHAR *child) {
        if (IsFolderLink(entry.dwFileAttributes))
            return ChangeRemoveFolder(child);
        if (IsFolder(entry.dwFileAttributes))
            return ClearFolder(child, TreeRoot::Remove, readOnly);
        // The listing tells whether the file is read-only: asking again for
        // each of thousands of files would cost as much as deleting them.
        return readOnly == ReadOnlyFiles::Delete && (entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                   ? ChangeDeleteOwnFile(child)
                   : ChangeDeleteFile(child);
    });
    return cleared && (root == TreeRoot::Keep || ChangeRemoveFolder(folder));
}

} // namespace

bool ClearTree(const WCHAR *folder, TreeRoot root, ReadOnlyFiles readOnly)
{
    // The folder named may itself be a link: removing it removes the link
    // only, and emptying it would empty a folder somewhere else.
    if (IsFolderLinkAt(folder))
        return root == TreeRoot::Remove && ChangeRemoveFolder(folder);
    return ClearFolder(folder, root, readOnly);
}

bool CopyTree(const WCHAR *source, const WCHAR *destination)
{
    // The existence test drops a trailing backslash, so the children are
    // composed from this copy of the destination.
    WCHAR target[kWalkPathChars];
    if (!ComposePath(target, L"%s", destination) || !IsFolderAt(source))
        return false;
    if (!PathExists(target) && !ChangeCreateFolder(target))
        return false;
    // Links in the source are followed: copying only reads what lies behind
    // them, and a link that loops ends with a path that no longer fits.
    return ForEachEntry(source, [&](const WIN32_FIND_DATAW &entry, const WCHAR *sourceChild) {
        WCHAR targetChild[kWalkPathChars];
        return ComposePath(targetChild, L"%s\\%s", target, entry.cFileName) &&
               (IsFolder(entry.dwFileAttributes) ? CopyTree(sourceChild, targetChild)
                                                 : ChangeCopy(sourceChild, targetChild, true, CopyFlush::ByCaller));
    });
}

bool FlushTree(const WCHAR *folder, FlushQueue &queue)
{
    return ForEachEntry(folder, [&](const WIN32_FIND_DATAW &entry, const WCHAR *child) {
        if (IsFolder(entry.dwFileAttributes))
            return FlushTree(child, queue);
        queue.Add(child);
        return true;
    });
}

namespace {

// CanRemove for an entry whose attributes the caller has already read.
bool CanRemoveEntry(const WCHAR *path, DWORD attributes)
{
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

} // namespace

bool CanRemove(const WCHAR *path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && CanRemoveEntry(path, attributes);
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
    if (IsFolderLinkAt(folder))
        return true;
    // Set when the walk stopped at an entry that `blocked` already names.
    bool named = false;
    bool removable = ForEachEntry(folder, [&](const WIN32_FIND_DATAW &entry, const WCHAR *child) {
        bool ok = IsFolder(entry.dwFileAttributes) ? CanRemoveTree(child, blocked)
                                                   : CanRemoveEntry(child, entry.dwFileAttributes) || block(child);
        named = !ok;
        return ok;
    });
    return removable || (!named && block(folder));
}
