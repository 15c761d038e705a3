#!/usr/bin/env bash
# Opens the debugger window on the demo machine under a private
# Xvfb and saves a PNG of it.
# usage: scripts/screenshot-debugger.sh [OUTPUT.png]   (default: docs/images/debugger.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
output=$(realpath -m "${1:-$root/docs/images/debugger.png}")
preview="$root/build/win32/bin/debugger_window_preview.exe"
[ -f "$preview" ] || { echo "screenshot-debugger: build the Windows tree first (scripts/build.sh win32)" >&2; exit 1; }
mkdir -p "$(dirname "$output")"

capture() {
    timeout 120 wine "$preview" 20 >"$root/build/screenshot-debugger.log" 2>&1 </dev/null &
    local preview_pid=$!
    local window=
    for _ in $(seq 100); do
        window=$(xwininfo -root -tree 2>/dev/null | awk '/"Debugger"/ { print $1; exit }')
        [ -n "$window" ] && break
        sleep 0.2
    done
    [ -n "$window" ] || { echo "screenshot-debugger: the window did not appear" >&2; kill $preview_pid; exit 1; }
    sleep "${SCREENSHOT_DELAY:-2}"
    import -window "$window" "$output"
    kill $preview_pid 2>/dev/null || true
    wait $preview_pid 2>/dev/null || true
}
export -f capture
export preview output root
HEADLESS=1 "$root/scripts/with-display.sh" bash -c capture
echo "screenshot-debugger: $output"
