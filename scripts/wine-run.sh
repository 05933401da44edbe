#!/bin/sh
# Runs a Windows program under Wine in the project's own prefix
# (build/wineprefix), with the loader its architecture needs: the 32-bit one
# for the i686 build, the one that ships, and the 64-bit one for x86_64.
#
#   wine-run.sh [--test] PROGRAM [ARGUMENTS...]
#
# --test is for test programs (ctest starts them this way). A test program
# prints before it does anything, and GoogleTest flushes every line, so one
# that ends with an error having printed nothing never got as far as its
# tests: Wine failed to start it. With Wine's messages off that failure is
# silent, and it has been seen once in a whole test run. Such a start is
# reported and made once more, with Wine's error messages on, so that a second
# failure says why. Any other outcome stands as it is.
#
# Wine's background processes inherit stdout and stderr and can keep a pipe
# open after the program ends, so the output goes through a file instead.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
# Always the project's prefix, never an inherited one: the tests write the
# registry of the prefix they run in.
export WINEPREFIX="$root/build/wineprefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
test_program=
if [ "${1:-}" = --test ]; then
    test_program=1
    shift
fi
. "$root/scripts/wine-loader.sh"
WINE=$(wine_loader "$1") || exit 127
out=$(mktemp)
"$WINE" "$@" >"$out" 2>&1 </dev/null
rc=$?
if [ $rc -ne 0 ] && [ ! -s "$out" ]; then
    echo "wine-run: $1 ended with code $rc and printed nothing"
    if [ -n "$test_program" ]; then
        echo "wine-run: so it never reached its tests; starting it once more, with Wine's error messages on"
        WINEDEBUG=-all,err+all "$WINE" "$@" >"$out" 2>&1 </dev/null
        rc=$?
    fi
fi
cat "$out"
rm -f "$out"
exit $rc
