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

# The host runs for a fixed time; the picture is taken once its script has
# typed everything and before it ends.
"$root/scripts/capture-window.sh" "6502 machine" "$output" "$root/build/screenshot-host.log" \
    "${SCREENSHOT_DELAY:-5}" "$host" --start --run-ms 9000 "$@"
echo "screenshot: $output"
