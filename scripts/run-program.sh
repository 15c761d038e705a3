#!/usr/bin/env bash
# Assembles a 6502 program for the demo machine and runs it in the reference
# host, in place of the demo program.
#
# usage: scripts/run-program.sh PROGRAM.s [--config FILE.cfg] [host options...]
#
# The program includes machine.inc (the machine's addresses and codes, made
# by the build) and is linked with FILE.cfg, by default
# programs/examples/examples.cfg; ld65 gets DEMO_PROGRAM_ADDRESS. The image
# must end with the vectors at 0xFFFA..0xFFFF: it is loaded so that it ends
# there. With a display (DISPLAY set, HEADLESS unset) the machine opens its
# window; without one it runs headless and prints the screen. Further options
# go to the host, e.g. --keys "HELLO" --run-ms 3000.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

fail() {
    echo "run-program: $1" >&2
    exit 2
}

[ $# -ge 1 ] || fail "usage: scripts/run-program.sh PROGRAM.s [--config FILE.cfg] [host options...]"
source=$1
shift
config=$root/programs/examples/examples.cfg
if [ "${1:-}" = --config ]; then
    [ $# -ge 2 ] || fail "--config wants a linker configuration file"
    config=$2
    shift 2
fi
[ -f "$source" ] || fail "no program '$source'"
[ -f "$config" ] || fail "no linker configuration '$config'"

mkdir -p "$root/build"
"$root/scripts/build.sh" win32 > "$root/build/build-win32.log" 2>&1 || {
    cat "$root/build/build-win32.log" >&2
    fail "building the win32 tree failed"
}

programs=$root/build/win32/programs
address=$(sed -n 's/^set(MACHINE_DEMO_PROGRAM_ADDRESS \([0-9]*\))$/\1/p' "$programs/machine_symbols.cmake")
[ -n "$address" ] || fail "the build made no DEMO_PROGRAM_ADDRESS in $programs/machine_symbols.cmake"

name=$(basename "$source" .s)
out=$root/build/run-program
mkdir -p "$out"
ca65 --cpu 6502 -I "$root/programs" -I "$programs" -o "$out/$name.o" "$source" || fail "assembling $source failed"
ld65 -C "$config" -D DEMO_PROGRAM_ADDRESS="$address" -o "$out/$name.bin" "$out/$name.o" || fail "linking $source failed"

size=$(stat -c %s "$out/$name.bin")
[ "$size" -ge 6 ] && [ "$size" -le 65536 ] || fail "$out/$name.bin is $size bytes: no image that ends with the vectors"
load="$out/$name.bin@$((0x10000 - size))"

host=$root/build/win32/bin/host.exe
if [ -n "${DISPLAY:-}" ] && [ -z "${HEADLESS:-}" ]; then
    exec "$root/scripts/with-display.sh" wine "$host" --load "$load" --start "$@"
fi
HEADLESS=1 exec "$root/scripts/with-display.sh" wine "$host" --headless --load "$load" --start --print-screen "$@"
