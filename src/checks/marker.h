// The installation marker: a small file left in the target folder after a
// successful installation, so that the installer never runs twice over it.
#pragma once
#include <windows.h>
#include "common/product.h"

// In the target folder; Install writes it with the rest of the installation.
constexpr const WCHAR kInstallMarkerName[] = L".velmorand";
// Its content: kInstallMarkerValue, least significant byte first.
constexpr unsigned char kInstallMarkerBytes[4] = {
    static_cast<unsigned char>(kInstallMarkerValue), static_cast<unsigned char>(kInstallMarkerValue >> 8),
    static_cast<unsigned char>(kInstallMarkerValue >> 16), static_cast<unsigned char>(kInstallMarkerValue >> 24)};

bool CheckNotInstalled();   // true when no marker is present
