#!/usr/bin/env bash
# Draws data/icons/quillaby-SIZE.png from the SVG after it changed (needs
# rsvg-convert, Debian librsvg2-bin). The PNGs are committed: the build does
# not draw them.
set -euo pipefail
icons=$(cd "$(dirname "$0")/../data/icons" && pwd)
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" "$icons/quillaby.svg" -o "$icons/quillaby-$size.png"
done
