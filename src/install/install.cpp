#include "install/install.h"

// TODO(install): the install sequence.
bool RunInstall() { return false; }
bool PrepareLanguageFolder() { return false; }
bool CopyPackageFiles() { return false; }
