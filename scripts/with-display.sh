#!/usr/bin/env bash
# Runs a command with an X display for Wine and a persistent wineserver, then
# cleans both up. Uses the caller's DISPLAY when there is one (and
# HEADLESS is not set); otherwise starts a private Xvfb.
# usage: scripts/with-display.sh COMMAND [ARGS...]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/build"

export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}

# Inside a run of this script (a test that runs a script that uses it) the
# display and the wineserver are there already, and the inner run's clean-up
# would end the wineserver that the outer run's other programs still use.
if [ "${WITH_DISPLAY_PREFIX:-}" = "$WINEPREFIX" ] && [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
export WINEDEBUG=${WINEDEBUG:--all}
# No prompts for components our programs never use.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

xvfb_pid=
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" >/dev/null 2>&1 || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ] || [ -n "${HEADLESS:-}" ]; then
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$display_file" ] && break
        sleep 0.1
    done
    if [ ! -s "$display_file" ]; then
        echo "with-display: Xvfb did not start" >&2
        exit 1
    fi
    export DISPLAY=":$(tr -d '[:space:]' < "$display_file")"
    rm -f "$display_file"
fi

# wineserver and Wine's background services keep the standard streams of
# whoever starts them: start them here with their output discarded, so that
# no pipe of the caller (ctest's, a $(...)) stays open after a program ends.
wineserver -p >/dev/null 2>&1 </dev/null
wineboot >"$root/build/wineboot.log" 2>&1 </dev/null || true

WITH_DISPLAY_PREFIX=$WINEPREFIX "$@"
