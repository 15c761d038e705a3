#!/usr/bin/env bash
# Takes the picture of the control panel in docs/images/control-panel.png: the
# reference host running the demo under a private Xvfb, seen twice side by
# side: with the panel's five buttons in its toolbar, and with its "&CPU"
# menu open (the popup covers most of the buttons).
# usage: scripts/screenshot-panel.sh [OUTPUT.png]
#   BUILD_DIR: the Windows build tree (default build/win32, configured by
#   scripts/build.sh win32); the targets the picture needs are built first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$root/build/win32}")
output=$(realpath -m "${1:-$root/docs/images/control-panel.png}")
[ -f "$build/build.ninja" ] || { echo "screenshot-panel: no Windows build tree at $build (run scripts/build.sh win32)" >&2; exit 1; }
cmake --build "$build" --target host zorvel quimbal pellimor open_cpu_menu >"$build/screenshot-panel-build.log" 2>&1 ||
    { cat "$build/screenshot-panel-build.log" >&2; echo "screenshot-panel: the build failed" >&2; exit 1; }
mkdir -p "$(dirname "$output")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "ID WxH+X+Y" of the first X window whose line matches the pattern and,
# when one is given, the geometry.
x_window() {
    xwininfo -root -tree | awk -v pattern="$1" -v geometry="$2" \
        '$0 ~ pattern && (geometry == "" || $(NF - 1) == geometry) { print $1, $(NF - 1); exit }'
}

step() {
    wine "$build/bin/open_cpu_menu.exe" "$1" 2>>"$work/steps.log" </dev/null
}

capture() {
    wine "$build/bin/host.exe" --start --run-ms 12000 >"$work/host.log" 2>&1 </dev/null &
    local host_pid=$!
    local host_window popup popup_window
    if step --wait && host_window=$(x_window '"6502 machine"' "") && [ -n "$host_window" ] &&
        xwd -id "${host_window%% *}" -out "$work/buttons.xwd" &&
        popup=$(step --open) && popup_window=$(x_window '"host.exe"' \
            "$(echo "$popup" | awk '{ printf "%dx%d+%d+%d", $3 - $1, $4 - $2, $1, $2 }')") &&
        [ -n "$popup_window" ]; then
        # The popup is a window of its own: each window is read by itself and
        # the popup laid over the host window where it stands on the screen.
        xwd -id "${host_window%% *}" -out "$work/host.xwd"
        xwd -id "${popup_window%% *}" -out "$work/popup.xwd"
        step --close || true
        wait "$host_pid" || true
    else
        cat "$work/steps.log" >&2
        echo "screenshot-panel: could not capture the host window and its popup" >&2
        kill "$host_pid" 2>/dev/null || true
        return 1
    fi
    local host_at="+${host_window#*+}" popup_at="+${popup_window#*+}"
    convert -page "$host_at" "$work/host.xwd" -page "$popup_at" "$work/popup.xwd" -layers merge +repage \
        "$work/menu.png"
    convert "$work/buttons.xwd" "$work/menu.png" -background white -splice 16x0 +append -chop 16x0 "$output"
}
export -f capture step x_window
export build output work
HEADLESS=1 "$root/scripts/with-display.sh" bash -c capture
echo "screenshot-panel: $output"
