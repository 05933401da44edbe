#!/bin/sh
# Runs the benchmarks under Wine and prints their tables: CRC, start-up checks,
# installation, and the size and imports of setup.exe. With --quick, small
# sizes and one repetition (what CI runs). With --stress, only the 300
# installations in a row that count the failures (about 8 minutes).
set -eu
cd "$(dirname "$0")/.."
quick=""
benches="bench_crc bench_startup bench_install"
case "${1:-}" in
    --quick) quick="--quick"; benches="$benches bench_stress" ;;
    --stress) benches="bench_stress" ;;
esac

scripts/install-prereqs.sh --check || scripts/install-prereqs.sh >/dev/null
# The i686 programs, the ones that ship.
cmake --preset win32 >/dev/null
cmake --build --preset win32 >/dev/null

. scripts/wine-env.sh
wine_env_start

for b in $benches; do
    echo "== $b"
    scripts/wine-run.sh build/win32/$b.exe $quick
    echo
done

[ "$benches" = bench_stress ] && exit 0
echo "== setup.exe"
exe=build/win32/setup.exe
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')
printf '  i686 %8d bytes   imports: %s\n' "$(stat -c %s "$exe")" "$dlls"
