#!/bin/sh
# Fails when a file of src/install composes a path from the package folder or
# the target folder itself: Install's paths are composed from the table in
# src/checks/install_paths.h, which start-up measures, so that none of them can
# be too long for its buffer halfway through an installation.
set -eu
status=0
for f in "$1"/*.cpp "$1"/*.h; do
    found=$(perl -0777 -ne 'while (/\b(ComposePath\w*|wsprintfW|wcscpy|wcscat)\s*\(([^;]*?)\b(SetupDir|TargetDir)\b/sg) { print "$1 ... $3\n" }' "$f")
    if [ -n "$found" ]; then
        echo "$f composes a path outside the table of Install's paths:"
        echo "$found" | sed 's/^/  /'
        status=1
    fi
done
exit $status
