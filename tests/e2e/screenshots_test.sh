#!/usr/bin/env bash
# The README's pictures are remade from the installed program and come out at their sizes.
set -euo pipefail
top="${ZORVIK_TEST_SOURCE:?}"
program="${ZORVIK_E2E_PREFIX:?}/lib/zorvik/zorvik"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$top/scripts/screenshots.sh" "$program" "$out" >/dev/null
check() {
    local name=$1 size=$2
    [ "$(identify -format '%wx%h' "$out/$name")" = "$size" ] ||
        { echo "FAIL: $name is $(identify -format '%wx%h' "$out/$name"), not $size" >&2; exit 1; }
    [ "$(identify -format '%wx%h' "$top/docs/images/$name")" = "$size" ] ||
        { echo "FAIL: docs/images/$name is not the script's $size picture" >&2; exit 1; }
    grep -q "docs/images/$name" "$top/README.md" || { echo "FAIL: README does not show $name" >&2; exit 1; }
}
check main-96dpi.png 680x300
check main-192dpi.png 1360x600
check listing-96dpi.png 540x345
check listing-192dpi.png 1080x690
check search-96dpi.png 520x360
echo "screenshots: ok"
