#!/bin/sh
# Unpacks Debian's zlib source package into third_party/zlib, once: mkpackage
# writes its zip archives with the minizip there (contrib/minizip), compiled
# against Debian's libz-mingw-w64-dev. Runs as any user.
exec "$(dirname "$0")/fetch-debian-source.sh" zlib zlib contrib/minizip/zip.c
