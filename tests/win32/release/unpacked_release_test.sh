#!/usr/bin/env bash
# The release needs no other file: its zip, unpacked into an empty folder,
# runs the demo machine there with a fresh, empty Wine prefix, and its
# examples build there, with build.sh and with build.cmd, into an image that
# its host.exe runs.
# usage: unpacked_release_test.sh ZIP UNIX_TOOL_EXE   (with DISPLAY set and
#   cc65 on the PATH; UNIX_TOOL_EXE stands in for ca65.exe and ld65.exe)
set -uo pipefail

fail() {
    echo "unpacked release: $1" >&2
    exit 1
}

[ $# -eq 2 ] || fail "usage: unpacked_release_test.sh ZIP UNIX_TOOL_EXE"
zip=$1
unix_tool=$(realpath "$2")
[ -f "$zip" ] || fail "no $zip (scripts/package.sh makes it)"
[ -f "$unix_tool" ] || fail "no $unix_tool"
command -v ca65 >/dev/null && command -v ld65 >/dev/null || fail "no ca65 and ld65 on the PATH"
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY for Wine (run under scripts/with-display.sh)"

work=$(mktemp -d)
export WINEPREFIX=$work/wineprefix
cleanup() {
    wineserver -k >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

# As unzip does it: with the modes the files carry (build.sh runs as it is).
unzip -q "$zip" -d "$work/unpacked" || fail "cannot unpack $zip"
folders=("$work"/unpacked/*)
[ ${#folders[@]} -eq 1 ] && [ -d "${folders[0]}" ] || fail "$zip does not hold one folder"
folder=${folders[0]}
for file in README.md LICENSE docs/programming-guide.md examples/hello.s examples/checks.s examples/machine.inc \
    examples/examples.cfg examples/build.cmd examples/build.sh; do
    [ -f "$folder/$file" ] || fail "$zip has no $file"
done
# Every link of the documents to a file reaches one in the folder.
python3 - "$folder" README.md docs/programming-guide.md <<'EOF' || fail "the documents link to files the release lacks"
import pathlib, re, sys
folder = pathlib.Path(sys.argv[1])
missing = []
for document in sys.argv[2:]:
    text = (folder / document).read_text(encoding="utf-8")
    for target in re.findall(r"\]\(([^)#\s]+)(?:#[^)]*)?\)", text):
        if "://" not in target and not (folder / document).parent.joinpath(target).exists():
            missing.append(f"{document}: {target}")
print("\n".join(missing))
sys.exit(1 if missing else 0)
EOF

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

# The guide's first program, built as the README says, runs in the host.
examples/build.sh hello.s > "$work/build.txt" 2>&1 || fail "examples/build.sh hello.s failed:
$(cat "$work/build.txt")"
for file in hello.prg hello.lbl hello.dbg; do
    [ -f "examples/$file" ] || fail "examples/build.sh hello.s made no examples/$file"
done
timeout 120 wine host.exe --load examples/hello.prg --headless --start --run-ms 2000 --print-screen \
    > "$work/hello.txt" 2>&1 < /dev/null
status=$?
output=$(tr -d '\r' < "$work/hello.txt")
[ $status -eq 0 ] || fail "host.exe ended the example with status $status:
$output"
grep -q '^|HELLO FROM THE 6502 - TYPE SOMETHING *|$' <<< "$output" || fail "no greeting on the screen:
$output"
echo "$output"

# build.cmd under Wine's cmd, with stand-ins for the Windows ca65.exe and
# ld65.exe that run the Unix ones: the same image.
mv examples/hello.prg "$work/built_by_sh.prg"
mkdir "$work/tools"
cp "$unix_tool" "$work/tools/ca65.exe"
cp "$unix_tool" "$work/tools/ld65.exe"
export UNIX_TOOL_FOLDER=$(dirname "$(command -v ca65)")
build_cmd() {
    WINEPATH=$(timeout 60 winepath -w "$work/tools" 2>/dev/null) timeout 120 wine cmd /c "examples\\build.cmd $1" \
        > "$work/build_cmd.txt" 2>&1 < /dev/null
}
build_cmd hello.s
status=$?
[ $status -eq 0 ] || fail "examples\\build.cmd hello.s ended with status $status:
$(cat "$work/build_cmd.txt")"
cmp -s examples/hello.prg "$work/built_by_sh.prg" || fail "build.cmd and build.sh built different images:
$(cat "$work/build_cmd.txt")"
tr -d '\r' < "$work/build_cmd.txt"
build_cmd no_such.s
status=$?
output=$(tr -d '\r' < "$work/build_cmd.txt")
[ $status -eq 2 ] && [ "$output" = "build: no program 'no_such.s'" ] ||
    fail "examples\\build.cmd no_such.s ended with status $status (not 2), saying:
$output"
