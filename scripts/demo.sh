#!/bin/sh
# The program's main job, end to end, on a demo installation: installs what
# is missing of the prerequisites, builds everything, generates a demo
# Sibelius 6.2 installation ("original"), its translated form and the
# translation's next version, which changes one text, builds a package of each
# with mkpackage (versions 1.0.0 and 1.1.0; the first also as a zip archive,
# which unzip tests), registers the demo installation in the project's Wine
# prefix and starts setup.exe from the first package, then from the second.
#
# With a display (DISPLAY set) the windows open there: you press Install
# (then Update, as the button reads over the older translation) yourself and
# then Exit. Without one, the script runs the installer under an Xvfb of its
# own, presses the button, saves screenshots before and after, and checks the
# result: after each step the whole demo installation, its backup included,
# byte for byte, and the version in "Programs and Features". Once updated,
# the translation is removed again as "Programs and Features" removes it, with
# the backup's own setup.exe unattended, and the demo installation must be
# the original again.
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
rm -rf "$demo/package" "$demo/package.zip" "$demo/package-newer" "$demo/Sibelius 6" "$demo"/*.png "$demo"/entry-*
mkdir -p "$demo"

. scripts/wine-env.sh
if [ -n "$interactive" ]; then
    wine_env_start user-display
else
    wine_env_start
fi

# The two versions of the translation, the first and the one that updates it.
first_version=1.0.0
newer_version=1.1.0

W="Z:$(echo "$demo" | tr / '\\')"
echo "== Generating the demo installations in $demo: original, translated, newer"
scripts/wine-run.sh build/win32/demo_trees.exe make "$W\\original" "$W\\translated" "$W\\newer"
echo "== Building the package of version $first_version with mkpackage"
scripts/wine-run.sh build/win32/mkpackage.exe --original "$W\\original" --translated "$W\\translated" --out "$W\\package" \
    --version "$first_version" --zip "$W\\package.zip"

echo "== Testing the package's zip archive"
if ! unzip -t "$demo/package.zip" >"$demo/unzip-test.txt" 2>&1; then
    cat "$demo/unzip-test.txt"
    echo "The zip archive is damaged (see $demo/unzip-test.txt)."
    exit 1
fi
tail -n 1 "$demo/unzip-test.txt"

echo "== Building the package of version $newer_version, the newer translation, with mkpackage"
scripts/wine-run.sh build/win32/mkpackage.exe --original "$W\\original" --translated "$W\\newer" \
    --out "$W\\package-newer" --version "$newer_version"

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

status=0

# Starts setup.exe from the package $1 and has its button, $5, pressed: by you
# with a display, otherwise by demo_driver with the command $3 (and its
# argument $4), the log and screenshots going to files named after $2.
# Without a display, fails when the installer does not report success.
run_window() {
    printf "== Starting %s\n" "$W\\$1\\setup.exe"
    /usr/lib/wine/wine "$W\\$1\\setup.exe" >"$demo/setup-$2.out" 2>&1 </dev/null &
    setup_pid=$!
    step=0
    if [ -n "$interactive" ]; then
        echo "The installer's window is open: press $5, then Выход (Exit)."
        wait $setup_pid || true
        return 0
    fi
    scripts/wine-run.sh build/win32/demo_driver.exe wait-ready >"$demo/log-$2-ready.txt" || step=1
    screenshot "$demo/$2-ready.png"
    if [ $step = 0 ]; then
        scripts/wine-run.sh build/win32/demo_driver.exe "$3" ${4:+"$4"} >"$demo/log-$2.txt" || step=1
    else
        cp "$demo/log-$2-ready.txt" "$demo/log-$2.txt"
    fi
    screenshot "$demo/$2-done.png"
    scripts/wine-run.sh build/win32/demo_driver.exe exit >/dev/null || true
    wait $setup_pid || true
    echo
    echo "== The installer's log"
    cat "$demo/log-$2.txt"
    if [ $step != 0 ]; then
        echo "The installer did not report success."
    fi
    return $step
}

# Whether the demo installation is the translation in folder $1 with the
# marker and the backup that its package $2 (of version $3) leaves, byte for
# byte, and the entry in "Programs and Features" the one it writes; $4 names
# the entry's values before, which an update keeps in the backup.
check_translated() {
    echo
    echo "== Checking the demo installation against $1, with the marker and the backup that $2 leaves"
    if ! scripts/wine-run.sh build/win32/demo_trees.exe check "$W\\Sibelius 6" "$W\\$1" "$W\\original" "$W\\$2" \
        ${4:+"$W\\$4"} >"$demo/diff-$1.txt" 2>&1; then
        echo "The installation differs (see $demo/diff-$1.txt):"
        cat "$demo/diff-$1.txt"
        return 1
    fi
    echo "The installation equals $1 with the marker and the backup, byte for byte, empty folders included."
    echo "The entry in Programs and Features is the one version $3 writes (DisplayVersion $3)."
}

installed=""
if run_window package install install "" "Установить (Install)"; then
    check_translated translated package "$first_version" && installed=yes
fi
[ -n "$installed" ] || status=1

# The newer package over the older translation: the button reads Обновить.
updated=""
if [ -n "$installed" ]; then
    echo
    echo "== Updating the translation from $first_version to $newer_version (one text changed)"
    # The entry's values as the update finds them, which it keeps in the new
    # backup as it takes the entry over.
    scripts/wine-run.sh build/win32/demo_trees.exe save-entry "$W\\entry-$first_version" ||
        echo "The entry in Programs and Features could not be read before the update."
    if run_window package-newer update update "$newer_version" "Обновить (Update)"; then
        check_translated newer package-newer "$newer_version" "entry-$first_version" && updated=yes
    fi
    [ -n "$updated" ] || status=1
fi

# The way back, as "Programs and Features" takes it: the backup's own copy of
# setup.exe, unattended; it hands over to a copy of itself in the temporary
# folder and ends with that copy's exit code.
if [ -n "$updated" ]; then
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
    echo
    echo "== Checking the demo installation against the original one"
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
echo
if [ -z "$interactive" ]; then
    echo "Screenshots: $demo/install-ready.png $demo/install-done.png $demo/update-ready.png $demo/update-done.png"
fi
echo "setup.exe: $root/build/win32/setup.exe (i686, the build in the packages)"
echo "The packages: $demo/package (version $first_version, also as a zip archive $demo/package.zip)"
echo "              $demo/package-newer (version $newer_version)"
if [ $status = 0 ]; then
    echo "The demo passed: installed $first_version, updated to $newer_version, removed; each step checked."
else
    echo "The demo failed: see the step above that says what differs."
fi
exit $status
