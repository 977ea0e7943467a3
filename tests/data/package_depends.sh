#!/usr/bin/env bash
# Makes the Debian package and checks that its Depends name the package of
# every library the two programs link (each resolved by ldd, then dpkg -S),
# besides the driver plugins it lists by hand.
#   package_depends.sh BUILD_FOLDER
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d /tmp/quillaby-package-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
# A copy of the build's package settings, so that the test's package does not
# replace one the user made.
(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; echo "FAIL: cpack could not make the package"; exit 1; }
deb=$(ls "$work"/quillaby_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# The package names alone, one a line.
names=$(tr ',|' '\n\n' <<<"$depends" | awk 'NF { print $1 }')
missing=0
checked=0
for program in "$build/src/shell/window/quillaby" "$build/tools/quillaby-cli/quillaby-cli"; do
    [[ -x $program ]] || continue
    # The libraries the program names itself, as the loader finds them.
    for needed in $(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'); do
        # "lib => /path (address)", or "/path (address)" for the loader.
        path=$(ldd "$program" | awk -v lib="$needed" \
            '$1 == lib { print $3 } $1 ~ ("/" lib "$") { print $1 }' | head -1)
        [[ -n $path ]] || { echo "FAIL: $needed is not found"; missing=1; continue; }
        real=$(realpath "$path")
        package=$(dpkg -S "$real" 2>/dev/null || dpkg -S "$path" 2>/dev/null | head -1) || true
        package=${package%%:*}
        [[ -n $package ]] || { echo "FAIL: no package holds $real"; missing=1; continue; }
        checked=$((checked + 1))
        if ! grep -Fxq "$package" <<<"$names"; then
            echo "FAIL: $(basename "$program") needs $needed from $package, not in Depends"
            missing=1
        fi
    done
done
[[ $checked -gt 0 ]] || { echo "FAIL: no program to check"; exit 1; }
echo "$checked libraries checked"
exit $missing
