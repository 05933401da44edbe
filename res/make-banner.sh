#!/bin/sh
# Draws the 330 x 42 banner: "Sibelius 6.2" in blue on a light background,
# the Russian tricolour (three equal stripes in a thin frame) at the right
# edge. Written as an uncompressed BMP with a palette of 256 colours, which
# the gradient and the anti-aliased text need no more than (a third of the
# 24-bit file's size).
set -eu
out=$1
convert -size 330x42 gradient:'#ffffff-#e3ecf8' \
    -fill '#1c4f9c' -font DejaVu-Sans-Bold -pointsize 24 -annotate +12+30 'Sibelius 6.2' \
    -fill '#ffffff' -stroke '#b8c4d4' -strokewidth 1 -draw 'rectangle 281,8 317,33' -stroke none \
    -fill '#ffffff' -draw 'rectangle 282,9 316,16' \
    -fill '#0039a6' -draw 'rectangle 282,17 316,24' \
    -fill '#d52b1e' -draw 'rectangle 282,25 316,32' \
    -type Palette -colors 256 -compress None BMP3:"$out"
