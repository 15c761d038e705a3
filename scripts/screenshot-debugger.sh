#!/usr/bin/env bash
# Opens the debugger window on the demo machine, with the demo's symbols,
# under a private Xvfb and saves a PNG of it.
# usage: scripts/screenshot-debugger.sh [OUTPUT.png]   (default: docs/images/debugger.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
output=$(realpath -m "${1:-$root/docs/images/debugger.png}")
preview="$root/build/win32/bin/debugger_window_preview.exe"
[ -f "$preview" ] || { echo "screenshot-debugger: build the Windows tree first (scripts/build.sh win32)" >&2; exit 1; }
mkdir -p "$(dirname "$output")"

# The demo's names and source lines, as Wine reaches them (drive Z: is /).
symbols="$root/build/win32/programs/demo.dbg"
[ -f "$symbols" ] || { echo "screenshot-debugger: no $symbols: build the Windows tree first" >&2; exit 1; }
symbols="Z:${symbols//\//\\}"

"$root/scripts/capture-window.sh" "Debugger" "$output" "$root/build/screenshot-debugger.log" \
    "${SCREENSHOT_DELAY:-2}" "$preview" 20 "$symbols"
echo "screenshot-debugger: $output"
