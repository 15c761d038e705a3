#!/usr/bin/env bash
# The release needs no other file: its zip, unpacked into an empty folder,
# runs the demo machine there with a fresh, empty Wine prefix.
# usage: unpacked_release_test.sh ZIP   (with DISPLAY set)
set -uo pipefail

fail() {
    echo "unpacked release: $1" >&2
    exit 1
}

[ $# -eq 1 ] || fail "usage: unpacked_release_test.sh ZIP"
zip=$1
[ -f "$zip" ] || fail "no $zip (scripts/package.sh makes it)"
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY for Wine (run under scripts/with-display.sh)"

work=$(mktemp -d)
export WINEPREFIX=$work/wineprefix
cleanup() {
    wineserver -k >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work/unpacked" ||
    fail "cannot unpack $zip"
folders=("$work"/unpacked/*)
[ ${#folders[@]} -eq 1 ] && [ -d "${folders[0]}" ] || fail "$zip does not hold one folder"
folder=${folders[0]}
for file in README.md LICENSE docs/programming-guide.md; do
    [ -f "$folder/$file" ] || fail "$zip has no $file"
done

# Nothing but the unpacked folder and a new prefix: no path of the build.
unset WINEPATH
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cd "$folder" || fail "cannot enter $folder"
# The first start creates the prefix, which takes a while.
timeout 600 wine host.exe --headless --start --keys HI --run-ms 3000 --print-screen \
    > "$work/output.txt" 2>&1 < /dev/null
status=$?
output=$(tr -d '\r' < "$work/output.txt")  # Windows line ends
[ $status -eq 0 ] || fail "host.exe ended with status $status:
$output"
grep -q '^|6502 MACHINE READY - TYPE ON THE KEYS *|$' <<< "$output" || fail "no banner on the screen:
$output"
grep -q '^|HI_ *|$' <<< "$output" || fail "HI was not typed:
$output"
echo "$output"
