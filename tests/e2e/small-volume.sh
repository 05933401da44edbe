#!/bin/sh
# Runs the full-disk case of the window tests on a small file system of its
# own. Mounting needs root; elsewhere the case is skipped, with a message.
set -u
exe=$1
dir=$(mktemp -d /tmp/sibru-small.XXXXXX)
if ! mount -t tmpfs -o size=3m tmpfs "$dir" 2>/dev/null; then
    echo "small_volume: cannot mount a small file system here (needs root): the full-disk case is skipped"
    rmdir "$dir"
    exit 0
fi
trap 'umount "$dir"; rmdir "$dir"' EXIT INT TERM
SIBRU_SMALL_VOLUME="Z:$(printf '%s' "$dir" | tr / '\\')" \
    "$(dirname "$0")/../../scripts/wine-run.sh" "$exe" --gtest_filter='ObstacleWindowTest.AVolume*'
