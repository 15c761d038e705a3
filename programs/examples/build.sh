#!/bin/sh
# Assembles a 6502 program for the demo machine with cc65's ca65 and ld65
# (from the PATH) into NAME.prg, an image that carries its load address, with
# NAME.lbl (the linker's labels) and NAME.dbg (debugging information) beside
# it for the debugger's symbols.
#
# usage: build.sh [-I DIR]... [-o DIR] PROGRAM.s [LINKER.cfg]
#
# PROGRAM.s is a path, or the name of a program in this folder (build.sh
# hello.s works from anywhere). It is assembled with this folder (where
# machine.inc is) and its own on the include path, and -I adds more; the
# files go next to it, or into the folder -o names. LINKER.cfg defaults to
# examples.cfg here; it needs a LOADADDR segment right before the image's
# first byte, which this script fills with the load address.
set -u
here=$(dirname "$0")

# A refused argument ends with 2, a failure of the tools with 1.
fail() {
    echo "build: $1" >&2
    exit "${2:-2}"
}

usage="usage: build.sh [-I DIR]... [-o DIR] PROGRAM.s [LINKER.cfg]"
includes=
out=
while [ $# -gt 0 ]; do
    case $1 in
        -I) [ $# -ge 2 ] || fail "-I wants a folder"
            includes="$includes$2
"
            shift 2 ;;
        -o) [ $# -ge 2 ] || fail "-o wants a folder"
            out=$2
            shift 2 ;;
        -*) fail "unknown option '$1' ($usage)" ;;
        *) break ;;
    esac
done
[ $# -ge 1 ] && [ $# -le 2 ] || fail "$usage"

program=$1
if [ ! -f "$program" ] && [ -f "$here/$program" ]; then
    program=$here/$program
fi
[ -f "$program" ] || fail "no program '$1'"
config=${2:-$here/examples.cfg}
[ -f "$config" ] || fail "no linker configuration '$config'"
grep -q '^[[:space:]]*LOADADDR[[:space:]]*:' "$config" ||
    fail "'$config' has no LOADADDR segment for the load address (see $here/examples.cfg)"
[ -n "$out" ] || out=$(dirname "$program")
mkdir -p "$out" || fail "cannot make the folder '$out'"
stem=$out/$(basename "$program" .s)

work=$(mktemp -d) || fail "cannot make a temporary folder"
trap 'rm -rf "$work"' EXIT

# The two bytes in front of the image: the address of the byte after them.
printf '.segment "LOADADDR"\n    .addr * + 2\n' > "$work/load_address.s"
ca65 -o "$work/load_address.o" "$work/load_address.s" || fail "ca65 failed (is cc65 on the PATH?)" 1

set -- --cpu 6502 -g -I "$here" -I "$(dirname "$program")"
old_ifs=$IFS
IFS='
'
for include in $includes; do
    set -- "$@" -I "$include"
done
IFS=$old_ifs
ca65 "$@" -o "$work/program.o" "$program" || fail "assembling $program failed" 1
ld65 -C "$config" -o "$stem.prg" -Ln "$stem.lbl" --dbgfile "$stem.dbg" "$work/program.o" "$work/load_address.o" ||
    fail "linking $program failed" 1
echo "build: wrote $stem.prg, $stem.lbl and $stem.dbg"
