#include "checks/path_room.h"
#include <initializer_list>
#include "checks/install_paths.h"
#include "checks/tree_walk.h"
#include "common/paths.h"
#include "common/state.h"

namespace {

// The length of what ComposePath makes of `format` when each "%s" takes a
// string of the next length in `args`.
size_t ComposedChars(const WCHAR *format, std::initializer_list<size_t> args)
{
    const size_t *arg = args.begin();
    size_t chars = 0;
    for (const WCHAR *f = format; *f; f++) {
        if (f[0] == L'%' && f[1] == L's') {
            chars += arg != args.end() ? *arg++ : 0;
            f++;
        } else {
            if (f[0] == L'%' && f[1] == L'%')
                f++;
            chars++;
        }
    }
    return chars;
}

size_t FolderChars(const PathRoomInput &in, PathFolder folder)
{
    return folder == PathFolder::Package ? in.package : in.target;
}

// The length of a row's path with a part of `partChars` characters.
size_t RowChars(const PathRoomInput &in, const InstallPathRow &row, size_t partChars)
{
    return ComposedChars(row.format, {FolderChars(in, row.folder), partChars});
}

// Whether every path of the row fits its buffer. The paths of entries in a
// walk are measured by the walks.
bool RowFits(const PathRoomInput &in, const InstallPathRow &row)
{
    switch (row.part) {
    case PathPart::None:
        return RowChars(in, row, 0) < row.bufferChars;
    case PathPart::Listed:
        for (const WCHAR *const *part = row.parts; *part; part++) {
            if (RowChars(in, row, wcslen(*part)) >= row.bufferChars)
                return false;
        }
        return true;
    case PathPart::Named:
        return RowChars(in, row, row.partChars) < row.bufferChars;
    case PathPart::Walked:
        return true;
    }
    return false;
}

const TreeReach &ReachOf(const PathRoomInput &in, InstallTree tree)
{
    switch (tree) {
    case InstallTree::PackageFiles:
        return in.packageFiles;
    case InstallTree::English:
        return in.english;
    case InstallTree::Spanish:
        break;
    }
    return in.spanish;
}

// A walk below a folder composes its search pattern `base\*`, `base\REL`
// for every entry and `base\REL\*` for every folder it enters.
bool WalkFits(const PathRoomInput &in, const InstallWalk &walk)
{
    const InstallPathRow &row = InstallPathRowOf(walk.into);
    const size_t base = RowChars(in, row, walk.part ? wcslen(walk.part) : 0);
    const TreeReach &reach = ReachOf(in, walk.tree);
    const size_t pattern = 2;
    return base + pattern < kWalkPathChars && (reach.file == 0 || base + 1 + reach.file < kWalkPathChars) &&
           (reach.folder == 0 || base + 1 + reach.folder + pattern < kWalkPathChars);
}

// Whether every path Install composes from `folder` fits.
bool SideFits(const PathRoomInput &in, PathFolder folder)
{
    for (const InstallPathRow &row : kInstallPaths) {
        if (row.folder == folder && !RowFits(in, row))
            return false;
    }
    for (const InstallWalk &walk : kInstallWalks) {
        if (InstallPathRowOf(walk.into).folder == folder && !WalkFits(in, walk))
            return false;
    }
    return true;
}

// Notes in `reach` every entry below the folder that `root` names.
void MeasureTree(WCHAR (&root)[kWalkPathChars], bool followLinks, TreeReach *reach)
{
    WalkTree(root, followLinks, [reach](const WalkEntry &entry) {
        size_t &longest = entry.entered ? reach->folder : reach->file;
        if (entry.relChars > longest)
            longest = entry.relChars;
        return true;
    });
}

} // namespace

PathRoom RoomForPaths(const PathRoomInput &input)
{
    if (!SideFits(input, PathFolder::Package))
        return PathRoom::PackageTooLong;
    if (!SideFits(input, PathFolder::Target))
        return PathRoom::TargetTooLong;
    return PathRoom::Enough;
}

void MeasurePathRoom(PathRoomInput *input)
{
    *input = PathRoomInput();
    // Install needs the package folder as an absolute path as well; one that
    // cannot be had or does not fit leaves no room at all. It is asked for
    // with a trailing backslash, so that a drive's root ("C:") is not taken
    // for that drive's current folder.
    WCHAR given[kPathChars + 1], absolute[kPathChars + 1];
    DWORD absoluteChars = 0;
    if (ComposePath(given, L"%s\\", SetupDir))
        absoluteChars = GetFullPathNameW(given, COUNTOF(absolute), absolute, nullptr);
    input->package = wcslen(SetupDir);
    if (absoluteChars == 0 || absoluteChars >= COUNTOF(absolute))
        input->package = kPathChars;
    else if (absoluteChars - 1 > input->package)
        input->package = absoluteChars - 1;
    input->target = wcslen(TargetDir);

    // Links are followed where Install copies (it reads what lies behind
    // them) and not where it clears (it removes the link itself).
    WCHAR folder[kPathChars], root[kWalkPathChars];
    if (ComposeInstallPath<InstallPath::FilesFolder>(folder) && ComposePath(root, L"%s", folder))
        MeasureTree(root, true, &input->packageFiles);
    if (ComposeInstallPath<InstallPath::LanguageFolder>(folder, kEnglishFolder) && ComposePath(root, L"%s", folder))
        MeasureTree(root, true, &input->english);
    if (ComposeInstallPath<InstallPath::LanguageFolder>(folder, kSpanishFolder) && ComposePath(root, L"%s", folder))
        MeasureTree(root, false, &input->spanish);
}
