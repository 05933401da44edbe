#!/bin/sh
# Takes pictures of setup.exe under Wine and Xvfb after a ready and after a
# failed start-up, and of its About box, into build/screenshots/.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-prereqs.sh --check || scripts/install-prereqs.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j2 --target setup_pose >/dev/null

out=$root/build/screenshots
mkdir -p "$out"

. scripts/wine-env.sh
wine_env_start

# The test prefix is made to show the dialog as Windows does. "MS Shell Dlg"
# is Tahoma there, which Wine lacks; DejaVu Sans Condensed is about as wide,
# so the dialog gets its Windows size, and it draws Cyrillic cleanly. Font
# smoothing is on, as on Windows. Marlett, from Wine's own fonts (fonts-wine),
# draws the caption buttons.
wine_reg() {
    /usr/lib/wine/wine64 reg add "$@" /f >>"$out/reg.log" 2>&1 </dev/null || {
        cat "$out/reg.log" >&2; exit 1; }
}
wine_reg 'HKCU\Software\Wine\Fonts\Replacements' /v Tahoma /t REG_SZ /d 'DejaVu Sans Condensed'
wine_reg 'HKCU\Control Panel\Desktop' /v FontSmoothing /t REG_SZ /d 2
wine_reg 'HKCU\Control Panel\Desktop' /v FontSmoothingType /t REG_DWORD /d 1
rm -f "$out/reg.log"
if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
fi

for state in ready failed about; do
    flags=$out/$state.flags
    rm -rf "$flags"
    mkdir -p "$flags"
    # Wine sees the Unix root as drive Z:.
    winflags="Z:$(echo "$flags" | tr / '\\')"
    /usr/lib/wine/wine "$root/build/win32/tests/bin/setup_pose.exe" "$state" "$winflags" \
        >"$flags/pose.log" 2>&1 </dev/null &
    pose=$!
    i=0
    while [ ! -e "$flags/posed" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
    if [ ! -e "$flags/posed" ]; then
        echo "screenshot: $state: setup.exe was not shown" >&2
        cat "$flags/pose.log" >&2
        exit 1
    fi
    sleep 0.5   # let the last paint reach the X server
    read -r left top right bottom <"$flags/rect.txt"
    import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" +repage "$out/$state.png"
    touch "$flags/taken"
    wait $pose || { echo "screenshot: $state: setup_pose failed" >&2; cat "$flags/pose.log" >&2; exit 1; }
    rm -rf "$flags"
    echo "$out/$state.png"
done
