/*
 * Composes a path from its table row: the row picks the base folder and format, and composing
 * starts only once the buffer size and the part have passed its checks.
 */
#include "checks/install_paths.h"
#include "common/state.h"

namespace {

bool PartAllowed(const InstallPathRow &row, const WCHAR *part)
{
    switch (row.part) {
    case PathPart::None:
        return !part;
    case PathPart::Listed:
        // A null part skips the loop and is refused; matching is exact, case included.
        for (const WCHAR *const *listed = row.parts; part && *listed; listed++) {
            if (!wcscmp(*listed, part))
                return true;
        }
        return false;
    case PathPart::Named:
        return part && wcslen(part) <= row.partChars;
    case PathPart::Walked:
        return part != nullptr;
    }
    return false;
}

} // namespace

bool ComposeInstallPathIn(WCHAR *buf, size_t bufChars, InstallPath path, const WCHAR *part)
{
    const InstallPathRow &row = InstallPathRowOf(path);
    const WCHAR *args[] = {row.folder == PathFolder::Package ? SetupDir : TargetDir, part};
    if (bufChars > 0)
        buf[0] = 0;
    // Without a part the argument count is 1, which leaves the null in `args` out.
    return bufChars == row.bufferChars && PartAllowed(row, part) &&
           ComposePathList(buf, bufChars, row.format, args, part ? 2 : 1);
}
