// What the Install button does.
#pragma once

bool RunInstall();
bool PrepareLanguageFolder();
bool CopyPackageFiles();
