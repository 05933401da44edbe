#!/bin/sh
# Runs every test: installs what is missing of the prerequisites, builds both
# trees, and runs the Windows test programs under Wine in the project's own
# prefix, with an X server of its own. The i686 tree is the build that ships
# and runs every test under Wine's 32-bit loader; the x86_64 tree runs the
# unit tests of the layers under the 64-bit one. Arguments go to both ctest
# runs (for example -R NAME; the x86_64 tree has only unit_tests, and a
# pattern that names none of its tests runs nothing there).
set -eu
cd "$(dirname "$0")/.."

scripts/install-prereqs.sh --check || scripts/install-prereqs.sh

for preset in win32 win64; do
    cmake --preset $preset >/dev/null
    cmake --build --preset $preset
done

. scripts/wine-env.sh
wine_env_start

status=0
for preset in win32 win64; do
    echo "== the $preset tree's tests"
    ctest --preset $preset "$@" || status=1
done
exit $status
