#!/bin/sh
# Fails unless each given executable imports only DLLs that Windows always
# loads from its own system folder, and not VERSION.dll (the installer loads
# that one by full path).
set -eu
allowed="kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll msvcrt.dll comctl32.dll ole32.dll"
status=0
for exe in "$@"; do
    if [ ! -f "$exe" ]; then
        echo "missing: $exe"; status=1; continue
    fi
    dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
    echo "$exe imports: $(echo $dlls)"
    for d in $dlls; do
        case " $allowed " in
            *" $d "*) ;;
            *) echo "  not allowed: $d"; status=1 ;;
        esac
    done
done
exit $status
