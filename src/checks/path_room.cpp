#include "checks/path_room.h"
#include <initializer_list>
#include "checks/marker.h"
#include "checks/package.h"
#include "checks/tree_walk.h"
#include "common/paths.h"
#include "common/state.h"

namespace {

// A managed file or a tree entry in the target, as the steps compose it.
constexpr const WCHAR kInTargetFormat[] = L"%s\\%s";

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

bool StepFits(size_t chars)
{
    return chars < kPathChars;
}

// A walk below a folder composes its search pattern `base\*`, `base\REL`
// for every entry and `base\REL\*` for every folder it enters.
bool WalkFits(size_t base, const TreeReach &reach)
{
    const size_t pattern = 2;
    return base + pattern < kWalkPathChars && (reach.file == 0 || base + 1 + reach.file < kWalkPathChars) &&
           (reach.folder == 0 || base + 1 + reach.folder + pattern < kWalkPathChars);
}

bool PackageFits(const PathRoomInput &in)
{
    const size_t p = in.package;
    const size_t files = ComposedChars(kFilesFolderFormat, {p});
    if (!StepFits(ComposedChars(kDecoderFormat, {p})) || !StepFits(ComposedChars(kPatchesFolderFormat, {p})) ||
        !StepFits(files) || !WalkFits(files, in.packageFiles))
        return false;
    for (const WCHAR *const *name = ManagedFiles; *name; name++) {
        const size_t n = wcslen(*name);
        if (!StepFits(ComposedChars(kChecksumFormat, {p, n})) || !StepFits(ComposedChars(kDeltaFormat, {p, n})) ||
            !StepFits(ComposedChars(kSlotFormat, {p, n})))
            return false;
    }
    return true;
}

bool TargetFits(const PathRoomInput &in)
{
    const size_t t = in.target;
    const size_t spanish = ComposedChars(kInTargetFormat, {t, wcslen(kSpanishFolder)});
    const size_t english = ComposedChars(kInTargetFormat, {t, wcslen(kEnglishFolder)});
    const size_t plugins = ComposedChars(L"%s\\%s\\%s", {t, wcslen(kSpanishFolder), wcslen(kPluginsFolder)});
    const size_t workEntry = ComposedChars(kWorkFolderFormat, {t}) + 1 + kWorkEntryChars;
    if (!StepFits(spanish) || !StepFits(english) || !StepFits(plugins) || !StepFits(workEntry) ||
        !StepFits(ComposedChars(kInTargetFormat, {t, wcslen(kInstallMarkerName)})))
        return false;
    for (const WCHAR *const *name = ManagedFiles; *name; name++) {
        if (!StepFits(ComposedChars(kInTargetFormat, {t, wcslen(*name)})))
            return false;
    }
    // The package's files land at the same relative paths in the target; the
    // English folder's entries are copied to the same ones in the Spanish.
    return WalkFits(t, in.packageFiles) && WalkFits(english, in.english) && WalkFits(spanish, in.english) &&
           WalkFits(spanish, in.spanish);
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
    if (!PackageFits(input))
        return PathRoom::PackageTooLong;
    if (!TargetFits(input))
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
    WCHAR folder[kPathChars + 1], absolute[kPathChars + 1];
    DWORD absoluteChars = 0;
    if (ComposePath(folder, L"%s\\", SetupDir))
        absoluteChars = GetFullPathNameW(folder, COUNTOF(absolute), absolute, nullptr);
    input->package = wcslen(SetupDir);
    if (absoluteChars == 0 || absoluteChars >= COUNTOF(absolute))
        input->package = kPathChars;
    else if (absoluteChars - 1 > input->package)
        input->package = absoluteChars - 1;
    input->target = wcslen(TargetDir);

    // Links are followed where Install copies (it reads what lies behind
    // them) and not where it clears (it removes the link itself).
    WCHAR root[kWalkPathChars];
    if (ComposePath(root, kFilesFolderFormat, SetupDir))
        MeasureTree(root, true, &input->packageFiles);
    if (ComposePath(root, kInTargetFormat, TargetDir, kEnglishFolder))
        MeasureTree(root, true, &input->english);
    if (ComposePath(root, kInTargetFormat, TargetDir, kSpanishFolder))
        MeasureTree(root, false, &input->spanish);
}
