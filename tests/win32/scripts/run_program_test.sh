#!/usr/bin/env bash
# scripts/run-program.sh with a program at $0800 that sets no vectors: it is
# built with its own configuration into a .prg, loaded where the .prg says
# and started there, and its labels and debugging information stay beside
# the image in the tree's run-program folder.
# usage: run_program_test.sh SOURCE_DIR BUILD_DIR   (with DISPLAY set)
set -uo pipefail

fail() {
    echo "run-program: $1" >&2
    exit 1
}

[ $# -eq 2 ] || fail "usage: run_program_test.sh SOURCE_DIR BUILD_DIR"
source_dir=$1
tree=$2
here=$(cd "$(dirname "$0")" && pwd)
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY for Wine (run under scripts/with-display.sh)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$tree/run-program
rm -f "$out"/low_program.*
HEADLESS=1 timeout 300 "$source_dir/scripts/run-program.sh" --build-dir "$tree" "$here/low_program.s" \
    --config "$here/low_program.cfg" --run-at 0x0800 --run-ms 500 > "$work/out.txt" 2> "$work/err.txt" < /dev/null
status=$?
output=$(tr -d '\r' < "$work/out.txt")
errors=$(tr -d '\r' < "$work/err.txt")
[ $status -eq 0 ] || fail "ended with status $status:
$output
$errors"
[ -z "$errors" ] || fail "said on standard error: $errors"
grep -Eq "^loaded .*/run-program/low_program\.prg: [0-9]+ bytes at \\\$0800\.\.\\\$08[0-9A-F]{2}; no reset vector$" \
    <<< "$output" || fail "did not load the image at \$0800:
$output"
grep -q '^|LOADED AT \$0800 *|$' <<< "$output" || fail "the program did not run from \$0800:
$output"
for file in low_program.prg low_program.lbl low_program.dbg; do
    [ -s "$out/$file" ] || fail "left no $out/$file"
done
grep -q '^al 000800 \.start$' "$out/low_program.lbl" || fail "$out/low_program.lbl has no label .start at \$0800"
echo "$output"
