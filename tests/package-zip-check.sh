#!/bin/sh
# The package's zip archive as Info-ZIP's unzip sees it, a reader other than
# the one that wrote it: mkpackage builds the demo package with --zip, unzip
# lists and tests the archive, and what it unpacks is the package folder,
# Cyrillic names and an empty folder included, under the folder's name.
#   package-zip-check.sh BUILD_DIR
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
# unzip turns the archive's UTF-8 names into the locale's character set.
export LC_ALL=C.UTF-8

W="Z:$(echo "$work" | tr / '\\')"
"$root/scripts/wine-run.sh" "$build/demo_trees.exe" make "$W\\original" "$W\\translated" "$W\\newer" >"$work/trees.out" 2>&1 ||
    { cat "$work/trees.out"; exit 1; }
mkdir -p "$work/translated/Scores/Русские партитуры"
if ! "$root/scripts/wine-run.sh" "$build/mkpackage.exe" --original "$W\\original" --translated "$W\\translated" \
        --out "$W\\Русский перевод" --zip "$W\\Русский перевод.zip" >"$work/mkpackage.out" 2>&1; then
    cat "$work/mkpackage.out"
    exit 1
fi

zip="$work/Русский перевод.zip"
unzip -l "$zip"
unzip -t "$zip" >"$work/test.out" || { cat "$work/test.out"; exit 1; }
tail -n 1 "$work/test.out"
mkdir "$work/unpacked"
(cd "$work/unpacked" && unzip -q "$zip")
[ "$(ls "$work/unpacked")" = "Русский перевод" ] || { echo "more than the package's folder at the top:"; ls "$work/unpacked"; exit 1; }
[ -d "$work/unpacked/Русский перевод/files/Scores/Русские партитуры" ] || { echo "the empty folder is missing"; exit 1; }
diff -r "$work/Русский перевод" "$work/unpacked/Русский перевод"
echo "The archive unpacks to the package folder, byte for byte."
