// The product's own facts: the release it translates, its own version and
// what it leaves behind. Resource scripts read the version macros too.
#pragma once

#define INSTALLER_VERSION_MAJOR 2
#define INSTALLER_VERSION_MINOR 0
#define INSTALLER_VERSION_PATCH 4

#ifndef RC_INVOKED
#include <windows.h>
#include <stdint.h>

constexpr unsigned kInstallerVersion[3] = {INSTALLER_VERSION_MAJOR, INSTALLER_VERSION_MINOR,
                                           INSTALLER_VERSION_PATCH};

// The only release the translation fits: file version 6.2.0.88.
constexpr unsigned kTargetVersion[4] = {6, 2, 0, 88};

// Registry key (HKLM, 32-bit view) holding the installation folder as its
// default value.
constexpr const WCHAR kTargetRegistryKey[] = L"SOFTWARE\\Sibelius Software\\Sibelius 6\\ApplicationPath";

// The installation marker's content, 00 04 00 02 on disk: the installer
// version above a zero byte, least significant byte first.
constexpr uint32_t kInstallMarkerValue =
    kInstallerVersion[0] << 24 | kInstallerVersion[1] << 16 | kInstallerVersion[2] << 8;
#endif
