# Sourced by the scripts that start Windows programs. wine_loader PROGRAM
# prints the Wine loader for PROGRAM's architecture, read from its PE header:
# /usr/lib/wine/wine for 32-bit x86 (the build that ships), wine64 for
# x86_64. A program given by its Windows path (Z:\...) is read through its
# Unix path. Fails, saying why, when the loader is not installed.
wine_loader() {
    wl_file=$1
    case "$wl_file" in
        [Zz]:\\*) wl_file=$(printf '%s' "${wl_file#??}" | tr '\\' /) ;;
    esac
    wl_loader=/usr/lib/wine/wine64
    if [ -f "$wl_file" ]; then
        # e_lfanew at 0x3c, then "PE\0\0" and the machine: 014c is i386.
        wl_pe=$(od -An -tu4 -j60 -N4 "$wl_file" 2>/dev/null | tr -d ' ')
        wl_machine=$(od -An -tx2 -j$((wl_pe + 4)) -N2 "$wl_file" 2>/dev/null | tr -d ' ')
        [ "$wl_machine" = 014c ] && wl_loader=/usr/lib/wine/wine
    fi
    if [ ! -x "$wl_loader" ]; then
        echo "wine-loader: $wl_loader not found: run scripts/install-prereqs.sh as root" >&2
        return 1
    fi
    echo "$wl_loader"
}
