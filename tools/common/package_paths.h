// Paths inside a package for the tools, the benchmarks and the tests, from
// the formats in checks/package.h, so that none of them spells one again.
#pragma once
#include <windows.h>
#include <string>
#include "checks/package.h"

// `format` with its first "%s" taken by `package` and its second, where it
// has one, by `name`. With an empty `package` the path is relative to the
// package folder, as a FileTree of the package names it.
std::wstring PackagePath(const WCHAR *format, const std::wstring &package, const std::wstring &name = {});
