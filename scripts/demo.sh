#!/bin/sh
# The program's main job, end to end, on a demo installation: installs what
# is missing of the prerequisites, builds everything, generates a demo
# Sibelius 6.2 installation ("original") and its translated form, builds the
# package with mkpackage (a folder and the same as a zip archive, which unzip
# tests), registers the demo installation in the project's
# Wine prefix and starts setup.exe from the package.
#
# With a display (DISPLAY set) the window opens there: you press Install
# yourself and then Exit. Without one, the script runs the installer under an
# Xvfb of its own, presses Install, saves screenshots before and after, and
# checks the result.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-prereqs.sh --check || scripts/install-prereqs.sh
for p in win64 win32; do
    cmake --preset $p >/dev/null
    cmake --build --preset $p
done

interactive=""
[ -n "${DISPLAY:-}" ] && interactive=yes

demo=$root/build/demo
rm -rf "$demo/package" "$demo/package.zip" "$demo/Sibelius 6" "$demo"/*.png
mkdir -p "$demo"
echo "== Generating the demo installations in $demo"
python3 scripts/make-demo-trees.py "$demo/original" "$demo/translated" build/win64/tests/bin/version_6_2_0_88.exe

. scripts/wine-env.sh
if [ -n "$interactive" ]; then
    wine_env_start user-display
else
    wine_env_start
fi

W="Z:$(echo "$demo" | tr / '\\')"
echo "== Building the package with mkpackage"
scripts/wine-run.sh build/win64/mkpackage.exe --original "$W\\original" --translated "$W\\translated" --out "$W\\package" \
    --zip "$W\\package.zip"

echo "== Testing the package's zip archive"
if ! unzip -t "$demo/package.zip" >"$demo/unzip-test.txt" 2>&1; then
    cat "$demo/unzip-test.txt"
    echo "The zip archive is damaged (see $demo/unzip-test.txt)."
    exit 1
fi
tail -n 1 "$demo/unzip-test.txt"

printf "== Registering the demo installation %s\n" "$W\\Sibelius 6"
cp -r "$demo/original" "$demo/Sibelius 6"
/usr/lib/wine/wine64 reg add 'HKLM\SOFTWARE\Sibelius Software\Sibelius 6\ApplicationPath' \
    /ve /d "$W\\Sibelius 6" /f /reg:32 >"$demo/reg.out" 2>&1 </dev/null

screenshot() {
    id=$(xwininfo -name "Русский перевод для Sibelius 6.2" 2>/dev/null | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
    import -window "${id:-root}" "$1" 2>/dev/null || import -window root "$1"
}

printf "== Starting %s\n" "$W\\package\\setup.exe"
/usr/lib/wine/wine64 "$W\\package\\setup.exe" >"$demo/setup.out" 2>&1 </dev/null &
setup_pid=$!
status=0
if [ -n "$interactive" ]; then
    echo "The installer's window is open: press Установить (Install), then Выход (Exit)."
    wait $setup_pid || true
else
    scripts/wine-run.sh build/win64/demo_driver.exe wait-ready >"$demo/log-ready.txt" || status=1
    screenshot "$demo/ready.png"
    if [ $status = 0 ]; then
        scripts/wine-run.sh build/win64/demo_driver.exe install >"$demo/log.txt" || status=1
    else
        cp "$demo/log-ready.txt" "$demo/log.txt"
    fi
    screenshot "$demo/installed.png"
    scripts/wine-run.sh build/win64/demo_driver.exe exit >/dev/null || true
    wait $setup_pid || true
    echo
    echo "== The installer's log"
    cat "$demo/log.txt"
fi

echo
echo "== Checking the demo installation against the translated one"
if diff -r --exclude=.velmorand "$demo/Sibelius 6" "$demo/translated" >"$demo/diff.txt" 2>&1 &&
   [ "$(od -An -tx1 "$demo/Sibelius 6/.velmorand" | tr -d ' \n')" = "00040002" ]; then
    echo "The installation equals the translated one, byte for byte, and the marker is in place."
else
    echo "The installation differs from the translated one (see $demo/diff.txt)."
    status=1
fi
if [ -z "$interactive" ]; then
    echo "Screenshots: $demo/ready.png $demo/installed.png"
fi
echo "setup.exe: $root/build/win64/setup.exe (x86_64), $root/build/win32/setup.exe (i686)"
echo "The package: $demo/package, as a zip archive $demo/package.zip"
exit $status
