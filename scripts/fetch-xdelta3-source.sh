#!/bin/sh
# Unpacks Debian's xdelta3 source package into third_party/xdelta3, once, and
# keeps the source package's files in third_party/xdelta3-debian: the decoder
# shipped beside setup.exe (xdelta3.exe) is built from them, and the package
# ships them as the decoder's source. Runs as any user.
exec "$(dirname "$0")/fetch-debian-source.sh" xdelta3 xdelta3 xdelta3.c "$(cd "$(dirname "$0")/.." && pwd)/third_party/xdelta3-debian"
