#!/usr/bin/env bash
# The search window on the installed program: Ctrl+F opens it, a typed word finds its day (read
# through the accessibility bus), and activating the row shows that day's entry in the editor.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/atspi.sh"

entry=$'Morning\nA long walk by the river\n'
home=$(make_home diary)
seed_diary "$home/Vekta.db" 2021-10-24 "$entry" 2021-10-25 $'Stayed in\n'

start "$home/zorvik"
wid=$(window_id '^Zorvik$')
xdotool windowfocus --sync "$wid"
xdotool key ctrl+f
search=$(window_id '^検索$')
xdotool windowfocus --sync "$search"
xdotool type --delay 30 'WALK'
reader expect-cells "検索結果" "2021-10-24 (日)" "A long walk by the river"

# Down moves from the text into the results, Return activates the row: the main window shows it.
xdotool key Down Return
reader expect-text "日記" "$entry"
reader expect-calendar "Sunday, October 24, 2021, has an entry"

close_window "$wid"
wait_for "the program to end" 10 process_gone "$last_pid"
echo "search: ok"
