#!/usr/bin/env bash
# Renders the programs' PNG icons from their SVG drawings into the hicolor theme layout under
# data/icons. The PNGs are committed, so run this only after changing an SVG. Needs rsvg-convert
# (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../data/icons/hicolor"

command -v rsvg-convert >/dev/null || {
    echo "rsvg-convert is missing: apt-get install librsvg2-bin" >&2
    exit 1
}
for svg in scalable/apps/*.svg; do
    name=$(basename "$svg" .svg)
    for size in 16 24 32 48 64 128 256; do
        mkdir -p "${size}x${size}/apps"
        rsvg-convert --width "$size" --height "$size" "$svg" -o "${size}x${size}/apps/$name.png"
    done
done
