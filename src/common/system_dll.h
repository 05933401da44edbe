// Loads a DLL from the Windows system folder by its full path, so that a file
// of the same name beside the installer (in Downloads, say) is never used.
#pragma once
#include <windows.h>

HMODULE LoadSystemDll(const WCHAR *name);
