#!/usr/bin/env bash
# Configures (once) and builds the native and/or the Windows build tree.
# usage: scripts/build.sh [native] [win32]     (default: both)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/build"
trees=("$@")
[ ${#trees[@]} -gt 0 ] || trees=(native win32)

for tree in "${trees[@]}"; do
    dir="$root/build/$tree"
    case $tree in
        native) options=(-DCMAKE_CXX_COMPILER=clang++) ;;
        win32) options=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-mingw.cmake") ;;
        *) echo "build: unknown tree '$tree' (native or win32)" >&2; exit 2 ;;
    esac
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" > "$root/build/configure-$tree.log" 2>&1 || {
            cat "$root/build/configure-$tree.log" >&2
            echo "build: configuring the $tree tree failed" >&2
            exit 1
        }
    fi
    cmake --build "$dir"
done
