// The first two start-up checks: where Sibelius 6 is installed, and whether
// it is exactly the release the translation was made for.
#pragma once

bool LocateTarget();        // fills TargetDir
bool CheckTargetVersion();  // needs TargetDir

// The file version of an executable, most significant part first. False when
// it has no version resource or cannot be read.
bool ReadFileVersion(const wchar_t *path, unsigned version[4]);
bool IsTargetVersion(const unsigned version[4]);

// Registry key holding the installation folder as its default value.
constexpr const wchar_t kTargetRegistryKey[] =
    L"SOFTWARE\\Sibelius Software\\Sibelius 6\\ApplicationPath";

// The only release the translation fits: file version 6.2.0.88.
constexpr unsigned kTargetVersion[4] = {6, 2, 0, 88};
