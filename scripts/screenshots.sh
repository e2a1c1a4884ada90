#!/usr/bin/env bash
# Makes the README's pictures: the main window with marked days and an entry shown, and the
# listing window, at 96 and 192 dpi, the search window and the window of the same day in other
# years at 96 dpi, and the first page of the listing printed to PDF, from a seeded example diary
# under a virtual X server. The build's
# seeding tool writes that diary: ZORVIK_SEED names it, else it is found in ZORVIK_BUILD_DIR
# (default build/test).
# Usage: scripts/screenshots.sh PROGRAM [OUTPUT_DIR]   (default output: docs/images)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# A session bus of the pictures' own, which goes with everything it started when they are made.
if [ -z "${ZORVIK_SESSION:-}" ]; then
    exec "$top/scripts/with-session.py" "$0" "$@"
fi
program=$(realpath "${1:?usage: screenshots.sh PROGRAM [OUTPUT_DIR]}")
out=$(realpath -m "${2:-$top/docs/images}")
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export ASAN_OPTIONS="detect_leaks=0"
export NO_AT_BRIDGE=1

source "$top/scripts/lib/x11.sh"
# The program runs on a clock that stays at one moment, so that the pictures come out the same on
# every run. Whether the clock can be faked is tried here, before any picture is made.
moment="2021-10-24 10:00:00"
(use_faked_clock "$moment")

seed() {
    seed_diary "$1" \
        2021-10-03 $'秋晴れ。川沿いを歩いた。\n' \
        2021-10-09 $'Repotted the basil; it may survive the winter after all.\n' \
        2021-10-15 $'図書館で本を三冊借りた。\n' \
        2021-10-21 $'Long call with Mika. We planned the November trip.\n' \
        2021-10-24 $'日曜日。朝はパンを焼いた。\n午後は友人と紅葉を見に行った。\nEvening: finished the first chapter of the novel.\n' \
        2020-10-24 $'一日中雨。家で映画を二本見た。\n' \
        2019-10-24 $'金木犀の香りがする。\n夕方、駅まで散歩した。\n' \
        2017-10-24 $'新しい職場の初日。\n'
}

shoot() {
    local dpi=$1 home="$work/$1"
    mkdir -p "$home"
    cp "$program" "$home/zorvik"
    seed "$home/Vekta.db"
    ZORVIK_DPI=$dpi ZORVIK_WM=1 "$top/scripts/with-display.sh" bash -s "$home" "$dpi" "$out" \
        "$top/scripts/lib/x11.sh" "$moment" <<'SCRIPT'
set -euo pipefail
home=$1 dpi=$2 out=$3 moment=$5
source "$4"
s() { echo $(( $1 * dpi / 96 )); }
# The home folder, where printing to a file puts its PDF, is the picture's own.
(export HOME="$home" && use_faked_clock "$moment" && exec "$home/zorvik") & pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
# A minute, for a loaded machine.
find_window() { await_window "$1" 60 || { echo "no window $1" >&2; exit 1; }; }
main=$(find_window '^Zorvik$')
xdotool windowactivate --sync "$main"
xdotool mousemove --window "$main" "$(s 450)" "$(s 150)"
# Return on the focused calendar shows the day's entry, as a click would.
xdotool key Return
await_drawn "$main"
import -window "$main" "$out/main-${dpi}dpi.png"
xdotool mousemove --window "$main" "$(s 629)" "$(s 21)" click 1
list=$(find_window '^一覧表示$')
xdotool mousemove --window "$list" "$(s 373)" "$(s 36)" click 1
await_drawn "$list"
import -window "$list" "$out/listing-${dpi}dpi.png"
[ "$dpi" = 96 ] || exit 0
# Printed to the PDF that the print dialog proposes; Return prints once it has chosen its printer.
xdotool windowactivate --sync "$list"
xdotool key ctrl+p
dialog=$(find_window '^Print$')
for _ in $(seq 600); do
    visible_window '^Print$' >/dev/null || break
    xdotool windowactivate --sync "$dialog" 2>/dev/null || true
    xdotool key Return
    sleep 0.1
done
pdf="$home/zorvik-2021-09-24-2021-10-24.pdf"
for _ in $(seq 600); do
    pdftotext "$pdf" /dev/null 2>/dev/null && break
    sleep 0.1
done
pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$pdf" "$out/printed-page"
xdotool windowactivate --sync "$list"
xdotool key Escape
xdotool windowactivate --sync "$main"
xdotool key ctrl+f
search=$(find_window '^検索$')
xdotool windowactivate --sync "$search"
# Return searches at once (the frozen clock would never end the pause in typing).
xdotool type --delay 30 'the'
xdotool key Return
await_drawn "$search"
import -window "$search" "$out/search-${dpi}dpi.png"
xdotool windowactivate --sync "$main"
xdotool key ctrl+t
years=$(find_window '^過去の同じ日$')
await_drawn "$years"
import -window "$years" "$out/years-${dpi}dpi.png"
SCRIPT
}

shoot 96
shoot 192
ls "$out"/main-96dpi.png "$out"/main-192dpi.png "$out"/listing-96dpi.png "$out"/listing-192dpi.png \
    "$out"/search-96dpi.png "$out"/years-96dpi.png "$out"/printed-page.png
