// The installation marker: a small file left in the target folder after a
// successful installation, so that the installer never runs twice over it.
#pragma once
#include <windows.h>

// In the target folder; its content is kInstallMarkerValue (common/product.h).
constexpr const WCHAR kInstallMarkerName[] = L".velmorand";

bool CheckNotInstalled();   // true when no marker is present
void WriteInstallMarker();  // best effort and silent
