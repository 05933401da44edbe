#!/bin/sh
# Installs from one package on a read-only file system in two Wine prefixes,
# two machines, at the same time: the test writes the package onto a small
# file system of its own, which is then made read-only. Mounting needs root;
# elsewhere the case is skipped, with a message.
set -u
exe=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/wine-loader.sh"
wine=$(wine_loader "$exe") || exit 1
dir=$(mktemp -d /tmp/sibru-share.XXXXXX)
mkdir "$dir/share" "$dir/prefix"
if ! mount -t tmpfs -o size=64m tmpfs "$dir/share" 2>/dev/null; then
    echo "shared_package: cannot mount a file system here (needs root): the read-only share is skipped"
    rm -rf "$dir"
    exit 0
fi
second="$dir/prefix"
cleanup() {
    WINEPREFIX="$second" wineserver -k >/dev/null 2>&1
    umount "$dir/share"
    rm -rf "$dir"
}
trap cleanup EXIT INT TERM
export SIBRU_SHARED_PACKAGE="Z:$(printf '%s' "$dir/share" | tr / '\\')"
filter=--gtest_filter='UnattendedTest.APackageOnAReadOnlyShare*'

SIBRU_SHARED_STEP=write "$root/scripts/wine-run.sh" --test "$exe" "$filter" || exit 1
mount -o remount,ro "$dir/share" || exit 1

# The second machine: a prefix of its own, with a wineserver of its own.
WINEPREFIX="$second" wineserver -p >/dev/null 2>&1 </dev/null
if ! WINEPREFIX="$second" /usr/lib/wine/wine64 wineboot --init >"$dir/wineboot.log" 2>&1 </dev/null; then
    echo "shared_package: wineboot failed in the second prefix: $(tail -n 1 "$dir/wineboot.log")"
    exit 1
fi
SIBRU_SHARED_STEP=install WINEPREFIX="$second" "$wine" "$exe" "$filter" >"$dir/second.log" 2>&1 </dev/null &
pid=$!
SIBRU_SHARED_STEP=install "$root/scripts/wine-run.sh" --test "$exe" "$filter"
first=$?
wait $pid
rc=$?
echo "--- the second machine:"
cat "$dir/second.log"
[ $first -eq 0 ] && [ $rc -eq 0 ]
