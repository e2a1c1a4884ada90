#!/usr/bin/env bash
# Renders the application icon's drawings into the PNG sizes that the program embeds and that
# the install puts into the icon theme. Run it after changing resources/icons/zorvik.svg or
# zorvik-small.svg and commit the PNGs: the build itself never renders, so it needs no SVG tools.
#
# Needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail

icons="$(cd "$(dirname "${BASH_SOURCE[0]}")/../resources/icons" && pwd)"
sizes=(16 32 48 64 72 96 128 256)

command -v rsvg-convert >/dev/null ||
    { echo "make_icons.sh: rsvg-convert is missing (Debian package librsvg2-bin)" >&2; exit 1; }

for size in "${sizes[@]}"; do
    # The full drawing's strokes fall between pixels at 16; that size has its own drawing.
    source="$icons/zorvik.svg"
    [[ $size -eq 16 ]] && source="$icons/zorvik-small.svg"
    output="$icons/zorvik-$size.png"
    rsvg-convert --width "$size" --height "$size" --format png --output "$output.tmp" "$source"
    mv "$output.tmp" "$output"
    echo "$output"
done
