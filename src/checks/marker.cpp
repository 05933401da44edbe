#include "checks/marker.h"
#include "common/product.h"
#include "common/progress_log.h"
#include "common/handles.h"
#include "common/paths.h"
#include "common/state.h"

bool CheckNotInstalled()
{
    BeginStep(L"Проверяю отсутствие своих следов...");
    WCHAR path[kPathChars];
    // Anything at the marker's path counts, a folder too; a path too long to
    // compose cannot be checked, so it cannot count as clean either.
    if (ComposePath(path, L"%s\\%s", TargetDir, kInstallMarkerName) && !PathExists(path)) {
        AppendLine(StepOk);
        return true;
    }
    AppendLine(StepFailed);
    AppendLine(L"** Sibelius 6 уже был русифицирован этой программой.");
    return false;
}

void WriteInstallMarker()
{
    WCHAR path[kPathChars];
    if (!ComposePath(path, L"%s\\%s", TargetDir, kInstallMarkerName))
        return;
    StdFile file(path, L"wb");
    if (!file.IsOpen())
        return;
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(kInstallMarkerValue), static_cast<unsigned char>(kInstallMarkerValue >> 8),
        static_cast<unsigned char>(kInstallMarkerValue >> 16), static_cast<unsigned char>(kInstallMarkerValue >> 24)};
    fwrite(bytes, sizeof(bytes), 1, file.Get());
}
