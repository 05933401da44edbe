// The installation marker: a small file left in the target folder after a
// successful installation, so that the installer never runs twice over it.
#pragma once
#include <stdint.h>

// 00 04 00 02 on disk: the installer version 2.0.4 above a zero byte.
constexpr uint32_t kInstallMarkerValue = 0x02000400;
constexpr const wchar_t kInstallMarkerFormat[] = L"%s\\.velmorand";

bool CheckNotInstalled();   // true when no marker is present
void WriteInstallMarker();  // best effort and silent
