#include "install/backup.h"
#include "checks/crc32.h"
#include "checks/install_paths.h"
#include "common/changes.h"
#include "common/handles.h"
#include "common/paths.h"
#include "install/journal.h"
#include "install/tree.h"

namespace {

// The list's last line: eight hex digits and CR LF.
constexpr size_t kCrcLineChars = 10;

// Calls visit(name, folder) for every entry below the target's folder `name`.
template <class Visit>
bool ForEachBelow(const WCHAR *name, Visit &visit)
{
    WCHAR folder[kWalkPathChars];
    if (!ComposeInstallPath<InstallPath::TargetEntry>(folder, name))
        return false;
    return ForEachEntry(folder, [&](const WIN32_FIND_DATAW &entry, const WCHAR *) {
        WCHAR child[kWalkPathChars];
        bool isFolder = IsFolder(entry.dwFileAttributes);
        return ComposePath(child, L"%s\\%s", name, entry.cFileName) && visit(child, isFolder) &&
               (!isFolder || ForEachBelow(child, visit));
    });
}

// Calls visit(name, folder) for every file and folder the journal's changes
// created: the folders and files added, what replaced an original and,
// for a folder, everything in it.
template <class Visit>
bool ForEachCreated(const Journal &journal, Visit visit)
{
    for (size_t i = 0; i < journal.Changes(); i++) {
        const JournalRecord &r = journal.Change(i);
        WCHAR target[kWalkPathChars];
        bool ok = true;
        if (r.op == L'D')
            ok = visit(r.arg, true);
        else if (r.op == L'A')
            ok = visit(r.arg, false);
        else if (r.op == L'R') {
            bool isFolder = ComposeInstallPath<InstallPath::TargetEntry>(target, r.arg) && IsFolderAt(target);
            ok = visit(r.arg, isFolder) && (!isFolder || ForEachBelow(r.arg, visit));
        }
        if (!ok)
            return false;
    }
    return true;
}

uint32_t TextCrc(const WCHAR *text, size_t chars)
{
    return Crc32Update(0, text, chars * sizeof(WCHAR));
}

} // namespace

bool OriginalPath(unsigned number, bool inBackup, WCHAR (&path)[kPathChars])
{
    WCHAR name[16];
    wsprintfW(name, L"o%u", number);
    return inBackup ? ComposeInstallPath<InstallPath::BackupEntry>(path, name)
                    : ComposeInstallPath<InstallPath::WorkEntry>(path, name);
}

bool WriteCreatedList(const Journal &journal, const WCHAR *path)
{
    // Built in memory, then written in one piece.
    HeapBlock block(0);
    size_t chars = 0, room = 0;
    bool fits = ForEachCreated(journal, [&](const WCHAR *name, bool isFolder) {
        size_t len = wcslen(name);
        if (chars + len + 4 + kCrcLineChars > room) {
            room = (chars + len + 4 + kCrcLineChars) * 2;
            if (!block.Grow(room * sizeof(WCHAR))) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return false;
            }
        }
        WCHAR *end = static_cast<WCHAR *>(block.Get()) + chars;
        memcpy(end, name, len * sizeof(WCHAR));
        end += len;
        if (isFolder)
            *end++ = L'\\';
        *end++ = L'\r';
        *end++ = L'\n';
        chars = end - static_cast<WCHAR *>(block.Get());
        return true;
    });
    if (!fits || (!room && !block.Grow(kCrcLineChars * 2 * sizeof(WCHAR))))
        return false;
    WCHAR *text = static_cast<WCHAR *>(block.Get());
    chars += wsprintfW(text + chars, L"%08x\r\n", TextCrc(text, chars));
    ObjectHandle file(ChangeCreateFile(path));
    return file.IsValid() && ChangeAppend(file.Get(), text, static_cast<DWORD>(chars * sizeof(WCHAR)));
}

bool ReadCreatedList(const WCHAR *path, HeapBlock &text, size_t *chars)
{
    ObjectHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size;
    if (!file.IsValid() || !GetFileSizeEx(file.Get(), &size) || size.QuadPart > 64 * 1024 * 1024 ||
        size.QuadPart % sizeof(WCHAR) || size.QuadPart < LONGLONG(kCrcLineChars * sizeof(WCHAR)))
        return false;
    DWORD bytes = static_cast<DWORD>(size.QuadPart), got = 0;
    if (!text.Reset(bytes + sizeof(WCHAR)) || !ReadFile(file.Get(), text.Get(), bytes, &got, nullptr) || got != bytes)
        return false;
    WCHAR *listed = static_cast<WCHAR *>(text.Get());
    *chars = bytes / sizeof(WCHAR) - kCrcLineChars;
    WCHAR expected[kCrcLineChars + 1];
    wsprintfW(expected, L"%08x\r\n", TextCrc(listed, *chars));
    bool whole = !memcmp(listed + *chars, expected, kCrcLineChars * sizeof(WCHAR)) &&
                 (*chars == 0 || listed[*chars - 1] == L'\n');
    listed[*chars] = 0;
    return whole;
}

bool HasUsableBackup()
{
    WCHAR marker[kPathChars], list[kPathChars];
    HeapBlock text(0);
    size_t chars = 0;
    Journal journal;
    bool missing = false;
    if (!ComposeInstallPath<InstallPath::Marker>(marker, kInstallMarkerName) || !IsFileAt(marker) ||
        !ComposeInstallPath<InstallPath::BackupEntry>(list, kCreatedListName) || !ReadCreatedList(list, text, &chars) ||
        !journal.Open(&missing, true) || !journal.Read() || journal.Damaged() || !journal.Committed())
        return false;
    for (size_t i = 0; i < journal.Changes(); i++) {
        const JournalRecord &r = journal.Change(i);
        WCHAR original[kPathChars];
        if ((r.op == L'R' || r.op == L'V') && !r.undone && (!OriginalPath(r.number, true, original) || !ExistsAt(original)))
            return false;
    }
    return true;
}
