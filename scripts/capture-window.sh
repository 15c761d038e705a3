#!/usr/bin/env bash
# Runs a Windows program under a private Xvfb and saves a PNG of its window
# once the window has appeared and had time to settle.
# usage: scripts/capture-window.sh TITLE OUTPUT.png LOG DELAY PROGRAM [ARGS...]
#   TITLE: the window's title, exactly; DELAY: seconds between its appearing
#   and the picture. The program is ended once the picture is taken.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 5 ] || { echo "usage: scripts/capture-window.sh TITLE OUTPUT.png LOG DELAY PROGRAM [ARGS...]" >&2; exit 2; }

capture() {
    local title=$1 output=$2 log=$3 delay=$4
    shift 4
    timeout 120 wine "$@" >"$log" 2>&1 </dev/null &
    local program_pid=$!
    local window=
    for _ in $(seq 100); do
        window=$(xwininfo -root -tree 2>/dev/null | awk -v title="\"$title\"" 'index($0, title) { print $1; exit }')
        [ -n "$window" ] && break
        sleep 0.2
    done
    [ -n "$window" ] || { echo "capture-window: the window \"$title\" did not appear" >&2; kill $program_pid; exit 1; }
    sleep "$delay"
    import -window "$window" "$output"
    kill $program_pid 2>/dev/null || true
    wait $program_pid 2>/dev/null || true
}
export -f capture
HEADLESS=1 "$root/scripts/with-display.sh" bash -c 'capture "$@"' capture "$@"
