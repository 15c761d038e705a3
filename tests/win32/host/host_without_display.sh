#!/bin/sh
# The host started by Wine without an X display: one line that says so, and
# exit code 1. (Wine takes the display from the Unix environment, which a
# Windows parent cannot change for its child, hence a script.)
# usage: host_without_display.sh WINE HOST_EXE
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
env -u DISPLAY timeout 60 "$1" "$2" --describe-plugins >"$out" 2>"$err" </dev/null
status=$?
expected="host: cannot create the main window: no display (Wine needs an X display: set DISPLAY or use xvfb-run)"
actual=$(tr -d '\r' <"$err")
if [ "$status" -ne 1 ] || [ "$actual" != "$expected" ] || [ -s "$out" ]; then
    echo "exit code $status (expected 1)"
    echo "standard error: $actual"
    echo "expected:       $expected"
    echo "standard output: $(cat "$out")"
    exit 1
fi
echo "refused with: $actual"
