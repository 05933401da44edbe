#!/bin/sh
# Installs everything the build and the tests need on a Debian 12 machine.
# Idempotent: run it as root as often as you like.
set -eu

if [ "$(id -u)" != 0 ]; then
    echo "install-prereqs: must run as root (apt-get)" >&2
    exit 1
fi

# The decoder is built from Debian's own xdelta3 sources, so the source
# indexes are needed as well.
SRC_LIST=/etc/apt/sources.list.d/sibru-deb-src.sources
if [ ! -f "$SRC_LIST" ]; then
    cat > "$SRC_LIST" <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
fi

PKGS="cmake ninja-build make dpkg-dev
g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
libz-mingw-w64-dev
wine wine64
xvfb imagemagick fonts-dejavu-core fonts-dejavu-extra fonts-wine x11-utils
xdelta3 googletest"

missing=""
for p in $PKGS; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing="$missing $p"
done

export DEBIAN_FRONTEND=noninteractive
need_update=""
[ -n "$missing" ] && need_update=yes
ls /var/lib/apt/lists/*_bookworm_main_source_Sources* >/dev/null 2>&1 || need_update=yes
if [ -n "$need_update" ]; then
    apt-get update -q
fi
if [ -n "$missing" ]; then
    apt-get install -y -q --no-install-recommends $missing
fi

if [ ! -x /usr/lib/wine/wine64 ]; then
    echo "install-prereqs: /usr/lib/wine/wine64 missing after install" >&2
    exit 1
fi
# The decoder's sources, so that the build itself needs no network.
"$(dirname "$0")/fetch-xdelta3-source.sh"

echo "install-prereqs: all prerequisites present"
