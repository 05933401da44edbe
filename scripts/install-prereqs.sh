#!/bin/sh
# Installs what the build and the tests need on a Debian 12 machine: the
# Debian packages below, and Debian's xdelta3 sources unpacked into
# third_party/xdelta3 (the decoder is built from them). Idempotent.
#
# The installer ships as a 32-bit program: Wine's 32-bit loader (wine32, from
# Debian's i386 architecture, which this adds) comes beside the 64-bit one, for
# one prefix. It needs a kernel that runs 32-bit code, which not every virtual
# machine has. The preloaders reserve the address ranges Windows programs
# expect; without them about one process start in 5,000 fails (error 1359,
# the shared user page taken).
#
#   --check      lists what is missing and fails if anything is. Cheap, so
#                the other scripts run it first and the rest only when needed.
#   (no option)  installs what is missing. Packages need root: as root it
#                installs them itself, otherwise through sudo if there is one;
#                without sudo it names the packages and the command, and fails.
#   --system     the root part alone (what it runs through sudo).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
xdelta3_source=$(dirname "$here")/third_party/xdelta3/xdelta3.c
zlib_source=$(dirname "$here")/third_party/zlib/contrib/minizip/zip.c

PKGS="cmake ninja-build make dpkg-dev
g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
libz-mingw-w64-dev
wine wine64 wine32:i386 wine64-preloader wine32-preloader:i386
xvfb imagemagick fonts-dejavu-core fonts-dejavu-extra fonts-wine x11-utils
xdelta3 googletest unzip"

# The decoder's sources come from Debian's source indexes (deb-src).
SRC_LIST=/etc/apt/sources.list.d/sibru-deb-src.sources

missing_packages() {
    # One dpkg-query for the whole list keeps the check cheap. The names of
    # another architecture's packages come with it (wine32:i386).
    installed=" $(dpkg-query -W -f='${binary:Package} ${Status}\n' $PKGS 2>/dev/null |
        sed -n 's/ install ok installed$//p' | tr '\n' ' ') "
    for p in $PKGS; do
        case "$installed" in *" $p "*) ;; *) printf ' %s' "$p" ;; esac
    done
}

have_source_indexes() {
    ls /var/lib/apt/lists/*_bookworm_main_source_Sources* >/dev/null 2>&1
}

missing=$(missing_packages)

if [ "${1:-}" = "--check" ]; then
    status=0
    if [ -n "$missing" ]; then
        echo "install-prereqs: missing Debian packages:$missing"
        status=1
    fi
    if [ ! -f "$xdelta3_source" ]; then
        echo "install-prereqs: missing Debian's xdelta3 sources in third_party/xdelta3"
        status=1
    fi
    if [ ! -f "$zlib_source" ]; then
        echo "install-prereqs: missing Debian's zlib sources (minizip) in third_party/zlib"
        status=1
    fi
    exit $status
fi

install_system() {
    if [ ! -f "$SRC_LIST" ]; then
        cat > "$SRC_LIST" <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    fi
    export DEBIAN_FRONTEND=noninteractive
    case " $(dpkg --print-foreign-architectures | tr '\n' ' ') " in
        *" i386 "*) ;;
        *) dpkg --add-architecture i386 ;;
    esac
    if [ -n "$missing" ] || ! have_source_indexes; then
        apt-get update -q
    fi
    if [ -n "$missing" ]; then
        apt-get install -y -q --no-install-recommends $missing
    fi
    for loader in wine64 wine; do
        if [ ! -x /usr/lib/wine/$loader ]; then
            echo "install-prereqs: /usr/lib/wine/$loader missing after install" >&2
            exit 1
        fi
    done
}

# Root is needed for missing packages, and for the source indexes while the
# decoder's sources still have to be fetched.
need_root=""
[ -n "$missing" ] && need_root=yes
{ [ -f "$xdelta3_source" ] && [ -f "$zlib_source" ]; } || have_source_indexes || need_root=yes
[ "${1:-}" = "--system" ] && need_root=yes

if [ -n "$need_root" ]; then
    if [ "$(id -u)" = 0 ]; then
        install_system
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$here/install-prereqs.sh" --system
    else
        [ -n "$missing" ] && echo "install-prereqs: missing Debian packages:$missing" >&2
        { [ -f "$xdelta3_source" ] && [ -f "$zlib_source" ]; } || have_source_indexes ||
            echo "install-prereqs: missing Debian's source indexes (deb-src), for the xdelta3 and zlib sources" >&2
        echo "install-prereqs: not root and no sudo to install them; as root, run: $here/install-prereqs.sh" >&2
        [ -n "$missing" ] && echo "install-prereqs: (or just the packages: apt-get install$missing)" >&2
        exit 1
    fi
fi
[ "${1:-}" = "--system" ] && exit 0

# Fetched as the calling user, not through sudo, so that the sources in the
# user's tree belong to the user. Needs the network once; the build after it
# does not.
"$here/fetch-xdelta3-source.sh"
"$here/fetch-zlib-source.sh"

echo "install-prereqs: all prerequisites present"
