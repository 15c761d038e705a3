#!/usr/bin/env bash
# Installs what is missing, builds the Windows tree and runs the reference
# host with the three plug-ins.
set -uo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"

scripts/install-toolchain.sh || exit 1
mkdir -p build
scripts/build.sh win32 > build/build-win32.log 2>&1 || { cat build/build-win32.log; exit 1; }
scripts/with-display.sh wine build/win32/bin/host.exe --describe-plugins "$@"
