#!/usr/bin/env bash
# Renders the application icon's drawings into the PNG sizes that the program embeds and that
# the install puts into the icon theme. Run it after changing resources/icons/zorvik.svg or
# zorvik-small.svg and commit the PNGs: the build itself never renders, so it needs no SVG tools.
#
# Needs rsvg-convert (Debian: librsvg2-bin); ImageMagick's convert is used when it is missing.
set -euo pipefail

icons="$(cd "$(dirname "${BASH_SOURCE[0]}")/../resources/icons" && pwd)"
sizes=(16 32 48 64 72 96 128 256)

render() { # source size output
    if command -v rsvg-convert >/dev/null; then
        rsvg-convert --width "$2" --height "$2" --keep-aspect-ratio --format png \
            --output "$3" "$1"
    elif command -v convert >/dev/null; then
        convert -background none -density 384 "$1" -resize "$2x$2" "PNG32:$3"
    else
        echo "make_icons.sh: neither rsvg-convert (librsvg2-bin) nor convert is installed" >&2
        exit 1
    fi
}

for size in "${sizes[@]}"; do
    # The full drawing's strokes fall between pixels at 16; that size has its own drawing.
    source="$icons/zorvik.svg"
    [[ $size -eq 16 ]] && source="$icons/zorvik-small.svg"
    output="$icons/zorvik-$size.png"
    render "$source" "$size" "$output.tmp"
    mv "$output.tmp" "$output"
    echo "$output"
done
