#include "checks/marker.h"
#include "checks/install_paths.h"
#include "common/messages.h"
#include "common/progress_log.h"
#include "common/paths.h"
#include "common/state.h"

bool CheckNotInstalled()
{
    BeginStep(MSG_CHECK_MARKER);
    WCHAR path[kPathChars];
    // Anything at the marker's path counts, a folder too; a path too long to
    // compose cannot be checked, so it cannot count as clean either.
    if (ComposeInstallPath<InstallPath::Marker>(path, kInstallMarkerName) && !PathExists(path)) {
        AppendLine(StepOk);
        return true;
    }
    AppendLine(StepFailed);
    AppendLine(MSG_ALREADY_INSTALLED);
    return false;
}
