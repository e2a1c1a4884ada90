#!/usr/bin/env bash
# The README's pictures are remade from the installed program and come out at their sizes, and
# the committed pictures show what the program draws now: their captions, labels and fields
# match the remade ones within a small tolerance (antialiasing may differ by a shade).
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
# differing NAME X Y W H SCALE: how many pixels of that part of the picture (given at 96 dpi)
# differ between the remade and the committed picture by more than a shade.
differing() {
    local name=$1 f=$6
    local geometry="$(($4 * f))x$(($5 * f))+$(($2 * f))+$(($3 * f))"
    convert "$out/$name" -crop "$geometry" +repage "$out/remade.png"
    convert "$top/docs/images/$name" -crop "$geometry" +repage "$out/committed.png"
    local metric
    # compare exits with 1 for pictures that differ, with 2 when it cannot compare them.
    metric=$(compare -metric AE -fuzz 20% "$out/remade.png" "$out/committed.png" null: 2>&1) ||
        [ $? = 1 ] || { echo "FAIL: cannot compare $name: $metric" >&2; exit 1; }
    printf '%.0f\n' "$metric"
}
# same NAME SCALE PART X Y W H ...: each part differs in at most one pixel in a hundred.
same() {
    local name=$1 f=$2
    shift 2
    while [ $# -gt 0 ]; do
        local part=$1 n limit
        n=$(differing "$name" "$2" "$3" "$4" "$5" "$f")
        limit=$(($4 * $5 * f * f / 100))
        [ "$n" -le "$limit" ] ||
            { echo "FAIL: docs/images/$name is stale: $part differs in $n pixels" >&2; exit 1; }
        shift 5
    done
}
check main-96dpi.png 680x300
check main-192dpi.png 1360x600
check listing-96dpi.png 540x345
check listing-192dpi.png 1080x690
check search-96dpi.png 520x360
check years-96dpi.png 485x400
check printed-page.png 497x702
# The main window's buttons (the list button keeps 12 from the panel's right edge), and the
# listing window's labels, date fields and buttons.
for f in 1 2; do
    same "main-$((96 * f))dpi.png" "$f" 登録 289 9 75 25 削除 377 9 75 25 変更 465 9 75 25 \
        一覧表示 592 9 75 25
    same "listing-$((96 * f))dpi.png" "$f" 表示期間 16 8 52 14 "--->" 160 30 20 14 \
        DateEdit1 32 24 120 27 DateEdit2 192 24 120 27 表示 336 24 75 25 テキスト保存 424 24 83 25
done
# The search window, whole: its field, its list of days and their texts.
same search-96dpi.png 1 "the search window" 0 0 520 360
# The window of the same day in other years, whole: its day, its list and the selected text.
same years-96dpi.png 1 "the window of other years" 0 0 485 400
# The printed page, whole: its header, the listing and the page number.
same printed-page.png 1 "the printed page" 0 0 497 702
echo "screenshots: ok"
