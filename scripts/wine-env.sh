# Sourced, from the project's top folder, by the scripts that run Wine: the
# project's own prefix (build/wineprefix, created on first use) with a
# persistent wineserver, and an X server of its own for the windows.
# wine_env_start sets it up and arranges for wine_env_stop to run on exit;
# "wine_env_start user-display" shows the windows on the caller's DISPLAY
# instead of a private Xvfb.

wine_env_start() {
    trap wine_env_stop EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM

    # Never an inherited WINEPREFIX: that is someone's own prefix, and the
    # tests write its registry.
    SIBRU_PREFIX=$(pwd)/build/wineprefix
    export WINEPREFIX="$SIBRU_PREFIX"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    mkdir -p "$WINEPREFIX"
    if [ ! -O "$WINEPREFIX" ]; then
        echo "wine-env: $WINEPREFIX belongs to another user (Wine refuses it); remove it or run as that user" >&2
        SIBRU_PREFIX=""
        exit 1
    fi
    SIBRU_ENV_TMP=$(mktemp -d)

    if [ "${1:-}" != user-display ]; then
        wine_env_xvfb
    fi

    # The build that ships is 32-bit: a kernel without 32-bit support (some
    # virtual machines) refuses Wine's 32-bit loader, and nothing can be tested.
    if ! /usr/lib/wine/wine --version >"$SIBRU_ENV_TMP/wine32.log" 2>&1 </dev/null; then
        echo "wine-env: Wine's 32-bit loader cannot run here ($(tail -n 1 "$SIBRU_ENV_TMP/wine32.log")): this kernel runs no 32-bit programs" >&2
        exit 1
    fi

    wineserver -p >/dev/null 2>&1 </dev/null
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "Creating the Wine prefix $WINEPREFIX (first use, about 10 s)..."
    fi
    if ! /usr/lib/wine/wine64 wineboot --init >"$SIBRU_ENV_TMP/wineboot.log" 2>&1 </dev/null; then
        echo "wine-env: wineboot failed in $WINEPREFIX: $(tail -n 1 "$SIBRU_ENV_TMP/wineboot.log")" >&2
        exit 1
    fi
}

# An X server of our own even when DISPLAY is set: the tests press keys and
# read windows, which must not reach the user's desktop. Xvfb picks a free
# display number itself (-displayfd), so two runs never race for one, and
# writes it only once it accepts connections.
wine_env_xvfb() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
        3>"$SIBRU_ENV_TMP/display" >"$SIBRU_ENV_TMP/xvfb.log" 2>&1 </dev/null &
    SIBRU_XVFB_PID=$!
    i=0
    while [ ! -s "$SIBRU_ENV_TMP/display" ]; do
        if ! kill -0 "$SIBRU_XVFB_PID" 2>/dev/null || [ $i -ge 100 ]; then
            echo "wine-env: Xvfb did not start: $(tail -n 1 "$SIBRU_ENV_TMP/xvfb.log")" >&2
            exit 1
        fi
        sleep 0.1
        i=$((i + 1))
    done
    read -r num <"$SIBRU_ENV_TMP/display"
    export DISPLAY=":$num"
}

# Stops only what wine_env_start started: the wineserver of the project's
# prefix (named explicitly, whatever WINEPREFIX says by now) and our Xvfb.
wine_env_stop() {
    if [ -n "${SIBRU_PREFIX:-}" ]; then
        WINEPREFIX="$SIBRU_PREFIX" wineserver -k >/dev/null 2>&1 </dev/null || true
        SIBRU_PREFIX=""
    fi
    if [ -n "${SIBRU_XVFB_PID:-}" ]; then
        kill "$SIBRU_XVFB_PID" 2>/dev/null || true
        wait "$SIBRU_XVFB_PID" 2>/dev/null || true
        SIBRU_XVFB_PID=""
    fi
    if [ -n "${SIBRU_ENV_TMP:-}" ]; then
        rm -rf "$SIBRU_ENV_TMP"
        SIBRU_ENV_TMP=""
    fi
}
