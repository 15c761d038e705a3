#!/usr/bin/env bash
# Fails when a plug-in DLL imports anything but Windows system libraries: a
# user's stock Windows has no compiler runtime DLLs to offer.
set -u
objdump=$1
shift
allowed='^(kernel32|user32|gdi32|comctl32|msvcrt|advapi32|ntdll|shell32|ole32|oleaut32|comdlg32|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'
status=0
for dll in "$@"; do
    imports=$("$objdump" -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p')
    if [ -z "$imports" ]; then
        echo "FAIL $(basename "$dll"): no import table found"
        status=1
        continue
    fi
    for name in $imports; do
        lower=$(printf '%s' "$name" | tr 'A-Z' 'a-z')
        if [[ $lower =~ $allowed ]]; then
            echo "ok   $(basename "$dll") imports $name"
        else
            echo "FAIL $(basename "$dll") imports $name, which is not a Windows system DLL"
            status=1
        fi
    done
done
exit $status
