// The product's own facts: the release it translates, its own version and
// what it leaves behind. Resource scripts read the version macros too.
#pragma once

#define INSTALLER_VERSION_MAJOR 2
#define INSTALLER_VERSION_MINOR 0
#define INSTALLER_VERSION_PATCH 4
// The same as text, "2.0.4".
#define VERSION_STRING_(major, minor, patch) #major "." #minor "." #patch
#define VERSION_STRING(major, minor, patch) VERSION_STRING_(major, minor, patch)
#define INSTALLER_VERSION_STRING \
    VERSION_STRING(INSTALLER_VERSION_MAJOR, INSTALLER_VERSION_MINOR, INSTALLER_VERSION_PATCH)

// What the installer is, and with the release it translates, the name in the
// version resources of the programs the team ships.
#define INSTALLER_PRODUCT "Русский перевод для Sibelius"
#define INSTALLER_PRODUCT_NAME INSTALLER_PRODUCT " 6.2"
// Who makes it: the team of the Russian localisation. INSTALLER_TEAM is its
// name without the word "team", which each sentence declines as it needs;
// INSTALLER_AUTHOR, the copyright's holder and the publisher in "Programs and
// Features", is the name in the nominative.
#define INSTALLER_TEAM "русской локализации"
#define INSTALLER_AUTHOR "Команда " INSTALLER_TEAM
#define INSTALLER_YEAR "2026"
#define INSTALLER_COPYRIGHT "© " INSTALLER_AUTHOR ", " INSTALLER_YEAR

// The main window's caption; a second copy of the installer finds the first
// one's window by it.
#define INSTALLER_CAPTION INSTALLER_PRODUCT_NAME

#ifndef RC_INVOKED
#include <windows.h>
#include <stdint.h>

constexpr const wchar_t kInstallerCaption[] = L"" INSTALLER_CAPTION;

// Held while an installer runs on this machine, whichever package copy, account
// or session it was started from: two at once would install over each other.
#define INSTANCE_MUTEX_NAME L"VelmorandSibeliusRussianSetup"
constexpr const wchar_t kInstanceMutexName[] = L"Global\\" INSTANCE_MUTEX_NAME;
// The same in the logon session's namespace, held instead where the global
// one cannot be created.
constexpr const wchar_t kLocalInstanceMutexName[] = L"Local\\" INSTANCE_MUTEX_NAME;

constexpr unsigned kInstallerVersion[3] = {INSTALLER_VERSION_MAJOR, INSTALLER_VERSION_MINOR,
                                           INSTALLER_VERSION_PATCH};

// The only release the translation fits: file version 6.2.0.88.
constexpr unsigned kTargetVersion[4] = {6, 2, 0, 88};

// Registry key (HKLM, 32-bit view) holding the installation folder as its
// default value.
constexpr const WCHAR kTargetRegistryKey[] = L"SOFTWARE\\Sibelius Software\\Sibelius 6\\ApplicationPath";

// The installation's entry in "Programs and Features" (HKLM, 32-bit view):
// the key the entries are kept in, and this one's name there, a GUID of its
// own, as Windows Installer names its products' keys: no other product's key
// has it, so a key of that name is one this installer wrote.
#define SIBRU_UNINSTALL_FOLDER L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
#define SIBRU_UNINSTALL_NAME L"{3A8F2D61-7C4B-4E59-B0D2-95E1C6A47F38}"
constexpr const WCHAR kUninstallRegistryFolder[] = SIBRU_UNINSTALL_FOLDER;
constexpr const WCHAR kUninstallRegistryName[] = SIBRU_UNINSTALL_NAME;
constexpr const WCHAR kUninstallRegistryKey[] = SIBRU_UNINSTALL_FOLDER L"\\" SIBRU_UNINSTALL_NAME;
#undef SIBRU_UNINSTALL_FOLDER
#undef SIBRU_UNINSTALL_NAME
// What it shows there: the product, its version and who makes it.
constexpr const WCHAR kInstallerVersionText[] = L"" INSTALLER_VERSION_STRING;
constexpr const WCHAR kInstallerAuthor[] = L"" INSTALLER_AUTHOR;

// The installation marker's content, 00 04 00 02 on disk: the installer
// version above a zero byte, least significant byte first.
constexpr uint32_t kInstallMarkerValue =
    kInstallerVersion[0] << 24 | kInstallerVersion[1] << 16 | kInstallerVersion[2] << 8;
#endif
