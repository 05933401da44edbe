# Sourced by the scripts that run Wine: a project-local prefix, created on
# first use, with a persistent wineserver and an X server for the windows.
# Call wine_env_start first and wine_env_stop (also from a trap) at the end.

wine_env_start() {
    root=$(git rev-parse --show-toplevel 2>/dev/null || pwd)
    export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    mkdir -p "$WINEPREFIX"

    if [ -z "${DISPLAY:-}" ] || [ -n "${SIBRU_XVFB:-}" ]; then
        num=77
        while [ -e "/tmp/.X$num-lock" ]; do num=$((num + 1)); done
        Xvfb ":$num" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
        SIBRU_XVFB_PID=$!
        export DISPLAY=":$num"
        i=0
        while [ ! -e "/tmp/.X11-unix/X$num" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    fi

    wineserver -p >/dev/null 2>&1 </dev/null
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "Creating the Wine prefix $WINEPREFIX (first use, about 10 s)..."
    fi
    /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 </dev/null
}

wine_env_stop() {
    wineserver -k >/dev/null 2>&1 </dev/null || true
    if [ -n "${SIBRU_XVFB_PID:-}" ]; then
        kill "$SIBRU_XVFB_PID" 2>/dev/null || true
        wait "$SIBRU_XVFB_PID" 2>/dev/null || true
    fi
}
