#!/usr/bin/env bash
# Assembles a 6502 program for the demo machine and runs it in the reference
# host, in place of the demo program.
#
# usage: scripts/run-program.sh [--build-dir DIR] PROGRAM.s [--config FILE.cfg] [host options...]
#
# The program is built as the release's examples/build.sh builds it: with
# machine.inc (the machine's addresses and codes, made by the build) on the
# include path, linked with FILE.cfg (by default
# programs/examples/examples.cfg, which needs a LOADADDR segment), into
# NAME.prg, which carries its load address, with NAME.lbl and NAME.dbg for
# the debugger's symbols; all three stay in <tree>/run-program. The image
# may go anywhere in memory. With a display (DISPLAY set, HEADLESS unset)
# the machine opens its window; without one it runs headless and prints the
# screen. Further options go to the host, e.g. --keys "HELLO" --run-ms 3000.
#
# Without --build-dir the win32 tree (build/win32) is built first; with it,
# the tree in DIR is used as it stands.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

fail() {
    echo "run-program: $1" >&2
    exit 2
}

usage="usage: scripts/run-program.sh [--build-dir DIR] PROGRAM.s [--config FILE.cfg] [host options...]"
tree=
if [ "${1:-}" = --build-dir ]; then
    [ $# -ge 2 ] || fail "--build-dir wants a win32 build tree"
    tree=$2
    shift 2
fi
[ $# -ge 1 ] || fail "$usage"
source=$1
shift
config=$root/programs/examples/examples.cfg
if [ "${1:-}" = --config ]; then
    [ $# -ge 2 ] || fail "--config wants a linker configuration file"
    config=$2
    shift 2
fi
[ -f "$source" ] || fail "no program '$source'"

if [ -z "$tree" ]; then
    tree=$root/build/win32
    mkdir -p "$root/build"
    "$root/scripts/build.sh" win32 > "$root/build/build-win32.log" 2>&1 || {
        cat "$root/build/build-win32.log" >&2
        fail "building the win32 tree failed"
    }
fi
host=$tree/bin/host.exe
[ -f "$host" ] && [ -f "$tree/programs/machine.inc" ] || fail "no host.exe and machine.inc in '$tree': is it a built win32 tree?"

out=$tree/run-program
"$root/programs/examples/build.sh" -I "$tree/programs" -I "$root/programs" -o "$out" "$source" "$config" ||
    exit $?
image=$out/$(basename "$source" .s).prg

if [ -n "${DISPLAY:-}" ] && [ -z "${HEADLESS:-}" ]; then
    exec "$root/scripts/with-display.sh" wine "$host" --load "$image" --start "$@"
fi
HEADLESS=1 exec "$root/scripts/with-display.sh" wine "$host" --headless --load "$image" --start --print-screen "$@"
