#!/bin/sh
# Unpacks a Debian source package into third_party/NAME, once:
#
#   fetch-debian-source.sh PACKAGE NAME MARKER [PACKAGE_FILES_DIR]
#
# MARKER is a path inside the unpacked tree whose presence means the tree is
# complete. With PACKAGE_FILES_DIR, the source package's own files (.dsc and
# tarballs) are kept there too, for programs we ship and owe the source of.
# Needs the deb-src entry and dpkg-dev that scripts/install-prereqs.sh sets up;
# runs as any user. Does nothing when everything is already there.
set -eu
package=$1 name=$2 marker=$3 keep=${4:-}
root=$(cd "$(dirname "$0")/.." && pwd)
dest=$root/third_party/$name
me="fetch-$name-source"

has_package_files() { [ -n "$(ls "$1"/*.dsc 2>/dev/null)" ]; }

[ -f "$dest/$marker" ] && { [ -z "$keep" ] || has_package_files "$keep"; } && exit 0

if ! command -v dpkg-source >/dev/null 2>&1; then
    echo "$me: dpkg-source missing: run scripts/install-prereqs.sh as root" >&2
    exit 1
fi

mkdir -p "$root/third_party"
work=$(mktemp -d "$root/third_party/.fetch-$name.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

if ! (cd "$work" && apt-get source -q "$package" >fetch.log 2>&1); then
    cat "$work/fetch.log" >&2
    echo "$me: 'apt-get source $package' failed: run scripts/install-prereqs.sh as root (it adds the deb-src entry)" >&2
    exit 1
fi
unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
if [ -z "$unpacked" ] || [ ! -f "$unpacked/$marker" ]; then
    echo "$me: the source package holds no $marker" >&2
    exit 1
fi

# A leftover of an interrupted fetch is replaced; a complete copy that another
# build put there meanwhile is kept.
place() {  # FROM TO COMPLETE_WHEN
    [ -e "$2" ] && ! eval "$3" && rm -rf "$2"
    mv -T "$1" "$2" 2>/dev/null || eval "$3"
}
if [ -n "$keep" ]; then
    mkdir "$work/package"
    mv "$work"/*.dsc "$work"/*.tar.* "$work/package/"
    place "$work/package" "$keep" 'has_package_files "$keep"'
fi
place "$unpacked" "$dest" '[ -f "$dest/$marker" ]'
echo "$me: $(basename "$unpacked") unpacked into third_party/$name"
