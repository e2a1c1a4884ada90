#!/usr/bin/env bash
# The window of the same day in other years on the installed program: Ctrl+T lists the day's
# earlier years newest first (read through the accessibility bus), and Return on a row shows
# that day's entry in the main window while the window stays open.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/atspi.sh"

home=$(make_home diary)
seed_diary "$home/Vekta.db" 2021-10-24 $'This year\n' 2020-10-24 $'Rain all day\nthen wind\n' \
    2018-10-24 $'Moved house\n' 2019-10-24 $'A walk by the river\n' 2019-10-25 $'Not the day\n'

start_at "2021-10-24 10:00:00" "$home/zorvik"
wid=$(window_id '^Zorvik$')
reader expect-text "日記" $'This year\n'
xdotool windowfocus --sync "$wid"
xdotool key ctrl+t
years=$(window_id '^過去の同じ日$')
reader expect-cells "過去の同じ日の一覧" "2020-10-24 (土)" "Rain all day…" "2019-10-24 (木)" \
    "A walk by the river" "2018-10-24 (水)" "Moved house"

# Down to the second row, Return: the main window shows that day, the list stays.
xdotool windowfocus --sync "$years"
xdotool key Down Return
reader expect-text "日記" $'A walk by the river\n'
reader expect-calendar "Thursday, October 24, 2019, has an entry"
visible_window '^過去の同じ日$' >/dev/null || fail "the window closed"
reader expect-cells "過去の同じ日の一覧" "2020-10-24 (土)" "Rain all day…" "2019-10-24 (木)" \
    "A walk by the river" "2018-10-24 (水)" "Moved house"

close_window "$wid"
wait_for "the program to end" 10 process_gone "$last_pid"
echo "years: ok"
