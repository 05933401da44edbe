// Rebuilds each managed file that has a delta in the package with the shipped
// decoder, xdelta3.exe.
#pragma once

bool PatchResources();
