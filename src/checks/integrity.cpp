#include "checks/integrity.h"

// TODO(integrity): the real check.
bool CheckIntegrity() { return true; }
bool FileCrc32(const wchar_t *, uint32_t *) { return false; }
