#!/bin/sh
# Runs a Windows program under Wine's 64-bit loader in the project's own prefix
# (build/wineprefix).
# Wine's background processes inherit stdout and stderr and can keep a pipe
# open after the program ends, so the output goes through a file instead.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
# Always the project's prefix, never an inherited one: the tests write the
# registry of the prefix they run in.
export WINEPREFIX="$root/build/wineprefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
WINE64=/usr/lib/wine/wine64
if [ ! -x "$WINE64" ]; then
    echo "wine-run: $WINE64 not found: run scripts/install-prereqs.sh as root" >&2
    exit 127
fi
out=$(mktemp)
"$WINE64" "$@" >"$out" 2>&1 </dev/null
rc=$?
cat "$out"
rm -f "$out"
exit $rc
