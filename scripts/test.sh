#!/bin/sh
# Runs every test: installs prerequisites, builds both architectures, and runs
# the Windows test programs under Wine (x86_64) with an X server.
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

. scripts/wine-env.sh
trap wine_env_stop EXIT INT TERM
wine_env_start

ctest --preset win64 "$@"
