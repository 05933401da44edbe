// A synthetic Sibelius 6.2 installation and package, sized like the real ones,
// for the benchmarks.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

struct TargetShape {
    uint64_t exeBytes, sariLibBytes, resourcesBytes, sariResourcesBytes;
    int languageFiles;          // files in en.lproj and es.lproj besides the two DLLs
    uint64_t languageBytes;     // their total size, per language folder
    int pluginFiles;            // of those, how many lie in Plugins
};

TargetShape FullShape();
TargetShape QuickShape();

// Writes pseudo-random content; the same pattern number gives the same bytes.
bool WriteNoiseFile(const std::wstring &path, uint64_t size, uint32_t pattern);

// Builds the target under `root`. Sibelius.exe is `versionedExe` (a program
// carrying version 6.2.0.88) padded to its size.
bool BuildTarget(const std::wstring &root, const TargetShape &shape, const std::wstring &versionedExe);
