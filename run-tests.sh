#!/usr/bin/env bash
# Installs what is missing, builds both trees and the release zip (dist/),
# and runs every test of both trees. Exits non-zero when any step fails.
set -uo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"

scripts/install-toolchain.sh || exit 1
scripts/build.sh native win32 || exit 1

status=0
echo "== release zip"
scripts/package.sh || status=1
echo "== native tests"
ctest --test-dir build/native --output-on-failure -j2 || status=1
echo "== Windows tests (under Wine)"
scripts/with-display.sh ctest --test-dir build/win32 --output-on-failure || status=1
exit $status
