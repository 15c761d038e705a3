#!/usr/bin/env bash
# Installs what is missing, builds the Windows tree and runs the demo machine:
# the reference host with the three plug-ins and the demo program, started as
# the panel's Resume/Start would start it.
#
# With a display (DISPLAY set) the machine opens its window and runs until it
# is closed. Without one (or with HEADLESS=1) it runs headless under a private
# Xvfb, types a short text, and prints the screen and the registers.
# Extra arguments go to the host (see build/win32/bin/host.exe --help).
#
# usage: ./run-demo.sh [--build-dir DIR] [host options...]
# With --build-dir, the win32 tree in DIR is used as it stands: nothing is
# installed or built.
set -uo pipefail
root=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = --build-dir ]; then
    [ $# -ge 2 ] || { echo "run-demo: --build-dir wants a win32 build tree" >&2; exit 2; }
    host=$(cd "$2" && pwd)/bin/host.exe
    shift 2
    [ -f "$host" ] || { echo "run-demo: no $host: is it a built win32 tree?" >&2; exit 2; }
else
    cd "$root"
    scripts/install-toolchain.sh || exit 1
    mkdir -p build
    scripts/build.sh win32 > build/build-win32.log 2>&1 || { cat build/build-win32.log; exit 1; }
    host=build/win32/bin/host.exe
fi
if [ -n "${DISPLAY:-}" ] && [ -z "${HEADLESS:-}" ]; then
    exec "$root/scripts/with-display.sh" wine "$host" --start "$@"
fi
HEADLESS=1 exec "$root/scripts/with-display.sh" wine "$host" --headless --start \
    --keys "HELLO{Return}6502 WORLD" --command nmi --print-screen --print-registers "$@"
