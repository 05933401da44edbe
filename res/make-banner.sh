#!/bin/sh
# Draws the 330 x 42 banner: "Sibelius 6.2" in blue on a light background,
# the Russian tricolour at the right edge. Written as a 24-bit uncompressed BMP.
set -eu
out=$1
convert -size 330x42 xc:'#f2f6fc' \
    -fill '#1c4f9c' -font DejaVu-Sans-Bold -pointsize 24 -annotate +12+30 'Sibelius 6.2' \
    -fill '#ffffff' -stroke '#c8c8c8' -draw 'rectangle 282,8 317,17' -stroke none \
    -fill '#0039a6' -draw 'rectangle 283,18 316,25' \
    -fill '#d52b1e' -draw 'rectangle 283,26 316,33' \
    -type TrueColor -compress None BMP3:"$out"
