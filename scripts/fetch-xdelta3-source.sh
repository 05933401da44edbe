#!/bin/sh
# Unpacks Debian's xdelta3 source package into third_party/xdelta3, once. The
# decoder shipped beside setup.exe (xdelta3.exe) is built from it. Needs the
# deb-src entry and dpkg-dev that scripts/install-prereqs.sh sets up; runs as
# any user. Idempotent: does nothing when the sources are already there.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dest=$root/third_party/xdelta3

[ -f "$dest/xdelta3.c" ] && exit 0

if ! command -v dpkg-source >/dev/null 2>&1; then
    echo "fetch-xdelta3-source: dpkg-source missing: run scripts/install-prereqs.sh as root" >&2
    exit 1
fi

mkdir -p "$root/third_party"
work=$(mktemp -d "$root/third_party/.fetch-xdelta3.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

if ! (cd "$work" && apt-get source -q xdelta3 >fetch.log 2>&1); then
    cat "$work/fetch.log" >&2
    echo "fetch-xdelta3-source: 'apt-get source xdelta3' failed: run scripts/install-prereqs.sh as root (it adds the deb-src entry)" >&2
    exit 1
fi
unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'xdelta3-*' | head -n 1)
if [ -z "$unpacked" ] || [ ! -f "$unpacked/xdelta3.c" ]; then
    echo "fetch-xdelta3-source: the source package holds no xdelta3.c" >&2
    exit 1
fi

# A leftover of an interrupted fetch is replaced; a complete copy that another
# build put there meanwhile is kept.
[ -e "$dest" ] && [ ! -f "$dest/xdelta3.c" ] && rm -rf "$dest"
mv -T "$unpacked" "$dest" 2>/dev/null || [ -f "$dest/xdelta3.c" ]
echo "fetch-xdelta3-source: $(basename "$unpacked") unpacked into third_party/xdelta3"
