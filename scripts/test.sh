#!/bin/sh
# Runs every test: installs what is missing of the prerequisites, builds both
# architectures, and runs the Windows test programs under Wine (x86_64) in the
# project's own prefix, with an X server of its own.
set -eu
cd "$(dirname "$0")/.."

scripts/install-prereqs.sh --check || scripts/install-prereqs.sh

# The tests that read the i686 build bring it up to date themselves.
cmake --preset win64 >/dev/null
cmake --build --preset win64

. scripts/wine-env.sh
wine_env_start

ctest --preset win64 "$@"
