#!/bin/sh
# Draws setup.exe's icon from the banner's artwork: a "6" in the banner's blue
# on its light gradient, in a tile with rounded corners, and at 32 and 48
# pixels the banner's framed tricolour in the corner. Each size is drawn at
# its own size rather than scaled from one drawing, so the glyph stays sharp.
#
# 16 and 32 are 32-bit bitmaps with alpha, which every Windows from XP on
# reads: the title bar, the taskbar, the lists of Explorer and "Programs and
# Features". 48, which only larger views use, is PNG-compressed, as Vista and
# later read it: as a bitmap it alone would be 9 KB of setup.exe's budget.
# Nothing in the file depends on the time or the machine, so every build
# writes the same bytes.
set -eu
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# tile SIZE RADIUS POINTSIZE OFFSET STRIPE FLAGX FLAGY FLAGWIDTH: the glyph
# moved by OFFSET from the centre; no flag when STRIPE (its stripes' height)
# is 0.
tile() {
    n=$1 r=$2 pt=$3 offset=$4 stripe=$5 fx=$6 fy=$7 fw=$8
    m=$((n - 1))
    png=$work/$n.png
    convert \( -size ${n}x${n} gradient:'#ffffff-#e3ecf8' \) \
        \( -size ${n}x${n} xc:black -fill white -draw "roundrectangle 0,0,$m,$m,$r,$r" \) \
        -alpha off -compose CopyOpacity -composite -compose Over \
        -fill none -stroke '#1c4f9c' -strokewidth 1 \
        -draw "roundrectangle 0.5,0.5,$((n - 2)).5,$((n - 2)).5,$r,$r" -stroke none \
        -fill '#1c4f9c' -font DejaVu-Sans-Bold -pointsize "$pt" -gravity center -annotate "$offset" 6 \
        PNG32:"$png"
    [ "$stripe" -gt 0 ] || return 0
    x1=$((fx + fw - 1))
    convert "$png" \
        -fill '#ffffff' -stroke '#b8c4d4' -strokewidth 1 \
        -draw "rectangle $((fx - 1)),$((fy - 1)),$((x1 + 1)),$((fy + 3 * stripe))" -stroke none \
        -fill '#0039a6' -draw "rectangle $fx,$((fy + stripe)),$x1,$((fy + 2 * stripe - 1))" \
        -fill '#d52b1e' -draw "rectangle $fx,$((fy + 2 * stripe)),$x1,$((fy + 3 * stripe - 1))" \
        PNG32:"$png"
}

# An image as the icon file holds it. ImageMagick writes a single image's
# icon file as 22 bytes of header and directory, then the bitmap with its
# mask: the bitmap is what follows them, where the directory says it starts.
# The PNG keeps only the chunks that carry the picture, without the time
# ImageMagick would record.
bitmap() {
    convert "$work/$1.png" ICO:"$work/$1.ico"
    if [ "$(od -An -tu4 -j18 -N4 "$work/$1.ico" | tr -d ' ')" != 22 ]; then
        echo "make-icon: ImageMagick's $1-pixel icon does not start its bitmap at byte 22" >&2
        exit 1
    fi
    tail -c +23 "$work/$1.ico" >"$work/$1.img"
}
png() {
    convert "$work/$1.png" -strip -define png:exclude-chunks=all PNG32:"$work/$1.img"
}

# A little-endian number of $2 bytes.
le() {
    v=$1 i=0
    while [ $i -lt "$2" ]; do
        printf "\\$(printf %03o $((v & 255)))"
        v=$((v >> 8)) i=$((i + 1))
    done
}

tile 16 3 14 +0+0 0 0 0 0
tile 32 5 24 -3-2 2 18 21 10
tile 48 7 36 -4-3 3 28 32 14
bitmap 16
bitmap 32
png 48

# The icon file: its header, one directory entry per image (width, height,
# no palette, one plane, 32 bits, the image's length and where it starts),
# the images.
sizes="16 32 48"
count=$(echo $sizes | wc -w)
{
    le 0 2; le 1 2; le "$count" 2
    at=$((6 + count * 16))
    for n in $sizes; do
        length=$(wc -c <"$work/$n.img")
        le "$n" 1; le "$n" 1; le 0 1; le 0 1; le 1 2; le 32 2; le "$length" 4; le "$at" 4
        at=$((at + length))
    done
    for n in $sizes; do
        cat "$work/$n.img"
    done
} >"$out"
