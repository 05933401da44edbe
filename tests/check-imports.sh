#!/bin/sh
# Fails unless every function that each given executable imports is listed in
# allowed-imports.txt beside this script, by DLL and name: a new import from a
# DLL outside the system folder, or of a function newer than the oldest
# Windows the installer runs on, fails here until someone has checked it.
# The header must let that Windows load the program as well: Windows XP
# refuses a subsystem version above 5.1 (5.2, XP x64, for 64-bit programs).
set -eu
allowed="$(dirname "$0")/allowed-imports.txt"
status=0
for exe in "$@"; do
    if [ ! -f "$exe" ]; then
        echo "missing: $exe"; status=1; continue
    fi
    header=$(x86_64-w64-mingw32-objdump -p "$exe")
    subsystem=$(echo "$header" | awk '/^MajorSubsystemVersion/ { major = $2 } /^MinorSubsystemVersion/ { minor = $2 }
        END { printf "%d.%d", major, minor }')
    case "$(echo "$header" | awk '/^Magic/ { print $2 }')" in
        020b) oldest=5.2 ;;
        *) oldest=5.1 ;;
    esac
    if [ "$(printf '%s\n%s\n' "$subsystem" "$oldest" | sort -V | tail -1)" != "$oldest" ]; then
        echo "$exe: subsystem version $subsystem, which Windows XP does not load (at most $oldest)"
        status=1
    fi
    imports=$(echo "$header" | awk '
        /DLL Name:/ { dll = tolower($3); next }
        dll != "" && /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ { print dll " " $3 }')
    echo "$exe imports $(echo "$imports" | wc -l) functions from $(echo "$imports" | cut -d' ' -f1 | sort -u | tr '\n' ' ')"
    unlisted=$(echo "$imports" | sort -u | grep -vxF -f "$allowed" || true)
    if [ -n "$unlisted" ]; then
        echo "$unlisted" | sed 's/^/  not allowed: /'
        status=1
    fi
done
exit $status
