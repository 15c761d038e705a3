#!/usr/bin/env bash
# Packs the release: dist/<name>-<version>-win32.zip with the three plug-in
# DLLs and host.exe (without their debugging information), the demo program,
# the release's README (docs/release/README.md) with its pictures, the
# programmer's guide, the licence, and examples/ (the example programs, the
# build's machine.inc, their linker configuration and build scripts), in one
# folder of the same name. Name and version are the CMake project's.
#
# usage: scripts/package.sh [--build-dir DIR]
#   without --build-dir: builds the win32 tree first and packs build/win32;
#   with it: packs the tree in DIR as it stands.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

fail() {
    echo "package: $1" >&2
    exit 2
}

build_dir=
case $# in
    0) ;;
    2) [ "$1" = --build-dir ] || fail "unknown option '$1' (usage: scripts/package.sh [--build-dir DIR])"
       build_dir=$2 ;;
    *) fail "usage: scripts/package.sh [--build-dir DIR]" ;;
esac
if [ -z "$build_dir" ]; then
    build_dir=$root/build/win32
    mkdir -p "$root/build"
    "$root/scripts/build.sh" win32 > "$root/build/build-win32.log" 2>&1 || {
        cat "$root/build/build-win32.log" >&2
        fail "building the win32 tree failed"
    }
fi

release_env=$build_dir/release.env
[ -f "$release_env" ] || fail "no $release_env: is $build_dir a configured win32 tree?"
folder=$(sed -n 's/^RELEASE_FOLDER=//p' "$release_env")
strip=$(sed -n 's/^RELEASE_STRIP=//p' "$release_env")
[ -n "$folder" ] || fail "$release_env names no release"
[ -x "$strip" ] || fail "no strip tool '$strip' (scripts/install-toolchain.sh installs it)"

# File in the build or source tree : where it goes in the release folder.
contents=(
    "$build_dir/bin/zorvel.dll:zorvel.dll"
    "$build_dir/bin/quimbal.dll:quimbal.dll"
    "$build_dir/bin/pellimor.dll:pellimor.dll"
    "$build_dir/bin/host.exe:host.exe"
    "$build_dir/bin/demo.bin:demo.bin"
    "$root/docs/release/README.md:README.md"
    "$root/LICENSE:LICENSE"
    "$root/docs/programming-guide.md:docs/programming-guide.md"
    "$build_dir/programs/machine.inc:examples/machine.inc"
)
for example in hello.s checks.s examples.cfg build.cmd build.sh; do
    contents+=("$root/programs/examples/$example:examples/$example")
done
for image in "$root"/docs/images/*.png; do
    contents+=("$image:docs/images/$(basename "$image")")
done

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
for entry in "${contents[@]}"; do
    from=${entry%%:*}
    to=$staging/$folder/${entry#*:}
    [ -f "$from" ] || fail "no $from"
    mkdir -p "$(dirname "$to")"
    cp "$from" "$to"
    case $to in
        *.dll | *.exe) "$strip" --strip-all "$to" || fail "stripping $to failed" ;;
    esac
done

mkdir -p "$root/dist"
zip=$root/dist/$folder.zip
python3 - "$staging" "$folder" "$zip.partial" <<'EOF'
import os
import sys
import zipfile

staging, folder, output = sys.argv[1:]
with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
    for directory, subdirectories, files in os.walk(os.path.join(staging, folder)):
        subdirectories.sort()
        for file in sorted(files):
            path = os.path.join(directory, file)
            archive.write(path, os.path.relpath(path, staging))
EOF
mv "$zip.partial" "$zip"
echo "package: $zip ($(stat -c %s "$zip") bytes)"
