#!/usr/bin/env bash
# Runs the demo machine under a private Xvfb, types into it and saves a PNG of
# its window as a person would see it.
# usage: scripts/screenshot.sh OUTPUT.png [host arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
output=$(realpath -m "${1:?usage: scripts/screenshot.sh OUTPUT.png [host arguments...]}")
shift
host="$root/build/win32/bin/host.exe"
[ -f "$host" ] || { echo "screenshot: build the Windows tree first (scripts/build.sh win32)" >&2; exit 1; }
mkdir -p "$(dirname "$output")"

capture() {
    # The host runs for a fixed time; the picture is taken once its script
    # has typed everything and before it ends.
    wine "$host" --start --run-ms 9000 "$@" >"$root/build/screenshot-host.log" 2>&1 </dev/null &
    local host_pid=$!
    local window=
    for _ in $(seq 50); do
        window=$(xwininfo -root -tree 2>/dev/null | awk '/"6502 machine"/ { print $1; exit }')
        [ -n "$window" ] && break
        sleep 0.2
    done
    [ -n "$window" ] || { echo "screenshot: the host window did not appear" >&2; kill $host_pid; exit 1; }
    sleep "${SCREENSHOT_DELAY:-5}"
    import -window "$window" "$output"
    wait $host_pid || true
}
export -f capture
export host output root
HEADLESS=1 "$root/scripts/with-display.sh" bash -c 'capture "$@"' capture "$@"
echo "screenshot: $output"
