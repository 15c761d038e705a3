#!/bin/sh
# The host started by Wine without an X display: one line that says so, and
# exit code 1; a plug-in check, whose children need the display, exit code 2.
# (Wine takes the display from the Unix environment, which a Windows parent
# cannot change for its child, hence a script.)
# usage: host_without_display.sh WINE HOST_EXE PLUGIN_DLL
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
failed=0

# expect_refusal STATUS EXPECTED_LINE ARGUMENTS...
expect_refusal() {
    expected_status=$1
    expected=$2
    shift 2
    env -u DISPLAY timeout 60 "$wine" "$host" "$@" >"$out" 2>"$err" </dev/null
    status=$?
    actual=$(tr -d '\r' <"$err")
    if [ "$status" -ne "$expected_status" ] || [ "$actual" != "$expected" ] || [ -s "$out" ]; then
        printf '%s: exit code %s (expected %s)\n' "$*" "$status" "$expected_status"
        printf 'standard error: %s\n' "$actual"
        printf 'expected:       %s\n' "$expected"
        printf 'standard output: %s\n' "$(cat "$out")"
        failed=1
        return
    fi
    printf 'refused with: %s\n' "$actual"
}

wine=$1
host=$2
plugin=$(winepath -w "$3" 2>/dev/null)
expect_refusal 1 "host: cannot create the main window: no display (Wine needs an X display: set DISPLAY or use xvfb-run)" \
    --describe-plugins
expect_refusal 2 "host: cannot check '$plugin': cannot create the host's windows: no display (Wine needs an X display: set DISPLAY or use xvfb-run)" \
    --check-plugin "$3"
exit $failed
