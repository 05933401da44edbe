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
# checks the result. Once installed, the translation is removed again as
# "Programs and Features" removes it, with the backup's own setup.exe
# unattended, and the demo installation must be the original again.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-prereqs.sh --check || scripts/install-prereqs.sh
# The i686 build, the one users get.
cmake --preset win32 >/dev/null
cmake --build --preset win32

interactive=""
[ -n "${DISPLAY:-}" ] && interactive=yes

demo=$root/build/demo
rm -rf "$demo/package" "$demo/package.zip" "$demo/Sibelius 6" "$demo"/*.png
mkdir -p "$demo"

. scripts/wine-env.sh
if [ -n "$interactive" ]; then
    wine_env_start user-display
else
    wine_env_start
fi

W="Z:$(echo "$demo" | tr / '\\')"
echo "== Generating the demo installations in $demo"
scripts/wine-run.sh build/win32/demo_trees.exe make "$W\\original" "$W\\translated"
echo "== Building the package with mkpackage"
scripts/wine-run.sh build/win32/mkpackage.exe --original "$W\\original" --translated "$W\\translated" --out "$W\\package" \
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
# An entry in "Programs and Features" left by an earlier run, which the
# installation would take over (the key common/product.h names).
entry_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{3A8F2D61-7C4B-4E59-B0D2-95E1C6A47F38}'
/usr/lib/wine/wine64 reg delete "$entry_key" \
    /f /reg:32 >>"$demo/reg.out" 2>&1 </dev/null || true

screenshot() {
    id=$(xwininfo -name "Русский перевод для Sibelius 6.2" 2>/dev/null | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
    import -window "${id:-root}" "$1" 2>/dev/null || import -window root "$1"
}

printf "== Starting %s\n" "$W\\package\\setup.exe"
/usr/lib/wine/wine "$W\\package\\setup.exe" >"$demo/setup.out" 2>&1 </dev/null &
setup_pid=$!
status=0
if [ -n "$interactive" ]; then
    echo "The installer's window is open: press Установить (Install), then Выход (Exit)."
    wait $setup_pid || true
else
    scripts/wine-run.sh build/win32/demo_driver.exe wait-ready >"$demo/log-ready.txt" || status=1
    screenshot "$demo/ready.png"
    if [ $status = 0 ]; then
        scripts/wine-run.sh build/win32/demo_driver.exe install >"$demo/log.txt" || status=1
    else
        cp "$demo/log-ready.txt" "$demo/log.txt"
    fi
    screenshot "$demo/installed.png"
    scripts/wine-run.sh build/win32/demo_driver.exe exit >/dev/null || true
    wait $setup_pid || true
    echo
    echo "== The installer's log"
    cat "$demo/log.txt"
fi

echo
echo "== Checking the demo installation against the translated one"
installed=""
if scripts/wine-run.sh build/win32/demo_trees.exe check "$W\\Sibelius 6" "$W\\translated" >"$demo/diff.txt" 2>&1; then
    echo "The installation equals the translated one, byte for byte, and the marker is in place."
    installed=yes
else
    echo "The installation differs from the translated one (see $demo/diff.txt)."
    status=1
fi

# The way back, as "Programs and Features" takes it: the backup's own copy of
# setup.exe, unattended; it hands over to a copy of itself in the temporary
# folder and ends with that copy's exit code.
if [ -n "$installed" ]; then
    echo
    echo "== Removing the translation: .velmorand.backup\\setup.exe /S /UNINSTALL"
    rm -f "$demo/removal.log"
    removal=0
    /usr/lib/wine/wine "$W\\Sibelius 6\\.velmorand.backup\\setup.exe" /S /UNINSTALL "/LOG=$W\\removal.log" \
        >"$demo/removal.out" 2>&1 </dev/null || removal=$?
    echo "Exit code $removal."
    # The copy it handed over to takes the backup's own setup.exe and folder
    # once the first copy has ended.
    for i in 1 2 3 4 5 6 7 8 9 10; do
        [ -e "$demo/Sibelius 6/.velmorand.backup" ] || break
        sleep 1
    done
    if [ -f "$demo/removal.log" ]; then
        sed '1s/^\xEF\xBB\xBF//' "$demo/removal.log"
    fi
    if [ $removal = 0 ] && scripts/wine-run.sh build/win32/demo_trees.exe check-removed "$W\\Sibelius 6" "$W\\original" \
        >"$demo/diff-removed.txt" 2>&1; then
        echo "The installation equals the original one again, byte for byte, empty folders included."
    else
        echo "The removal did not give the original back (see $demo/diff-removed.txt)."
        status=1
    fi
    if /usr/lib/wine/wine64 reg query "$entry_key" \
        /reg:32 >"$demo/reg-removed.out" 2>&1 </dev/null; then
        echo "The entry in Programs and Features is still there."
        status=1
    else
        echo "The entry in Programs and Features is gone."
    fi
fi
if [ -z "$interactive" ]; then
    echo "Screenshots: $demo/ready.png $demo/installed.png"
fi
echo "setup.exe: $root/build/win32/setup.exe (i686, the build in the package)"
echo "The package: $demo/package, as a zip archive $demo/package.zip"
exit $status
