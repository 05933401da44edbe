#!/bin/sh
# The program's main job: installs prerequisites and builds setup.exe for
# both architectures.
set -eu
cd "$(dirname "$0")/.."

if [ "$(id -u)" = 0 ]; then
    scripts/install-prereqs.sh
else
    sudo scripts/install-prereqs.sh
fi

cmake --preset win64 >/dev/null
cmake --build --preset win64
cmake --preset win32 >/dev/null
cmake --build --preset win32

echo
echo "setup.exe (x86_64): $(pwd)/build/win64/setup.exe"
echo "setup.exe (i686):   $(pwd)/build/win32/setup.exe"
