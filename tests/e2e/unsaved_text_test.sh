#!/usr/bin/env bash
# The editor holds the calendar's day and typed text is never dropped without a question, tried
# with real input: start-up shows today's entry, a key shows the day it moves to, a click on
# another day or closing the window over typed text asks first; "キャンセル" keeps the text, the
# day and the window, "破棄" goes on; "変更" of a day without an entry says so.
source "$(dirname "$0")/lib/common.sh"

day=$(today)
yesterday=$(date -d yesterday +%Y-%m-%d)
tomorrow=$(date -d tomorrow +%Y-%m-%d)
home=$(make_home diary)
diary="$home/Vekta.db"
seed_diary "$home/Vekta.db" "$day" $'today\'s entry\n' "$yesterday" $'yesterday\n'


start "$home/zorvik"
wid=$(window_id '^Zorvik$')
xdotool windowfocus --sync "$wid"
wait_for "today's entry at start-up" 20 editor_shows "$wid" $'today\'s entry\n'

# Left on the calendar shows the previous day's entry.
click_at "$wid" $(calendar_today_row)
xdotool key Left
wait_for "yesterday's entry after Left" 20 editor_shows "$wid" $'yesterday\n'

# Typed text, then a click on another day: キャンセル (the default, also Escape) keeps the text
# and the day, and "変更" stores the text on the day the question named.
type_at_editor_end "$wid" 'typed'
click_at "$wid" $(calendar_today_row)
answer_box Escape
wait_for "the typed text kept" 20 editor_shows "$wid" $'yesterday\ntyped'
click_at "$wid" $(post_btn)
wait_for "the text stored on the day it was typed for" 20 \
    rows_are "$home/Vekta.db" "$yesterday" $'yesterday\ntyped\n'
rows_are "$home/Vekta.db" "$day" $'today\'s entry\n' || fail "today's entry changed"

# Typed again: 破棄 goes on and shows the other day.
type_at_editor_end "$wid" ' more'
click_at "$wid" $(calendar_today_row)
answer_box Right Return
wait_for "today's entry after 破棄" 20 editor_shows "$wid" $'today\'s entry\n'

# "変更" on a day without an entry: the information box, nothing stored.
click_at "$wid" $(calendar_today_row)
xdotool key Right
wait_for "the empty day" 20 editor_shows "$wid" ''
type_at_editor_end "$wid" 'for tomorrow'
click_at "$wid" $(post_btn)
answer_box Return
no_rows_tomorrow() { [ "$(sql "$home/Vekta.db" "SELECT count(*) FROM MyDb WHERE date = '$tomorrow'")" = 0 ]; }
no_rows_tomorrow || fail "the change of a day without an entry stored a row"

# Closing over the unsaved text: キャンセル keeps the window and writes no settings file; 破棄
# closes and writes it.
close_window "$wid"
answer_box Return
[ ! -e "$home/Zorvik.ini" ] || fail "the settings were written although the close was cancelled"
kill -0 "$last_pid" 2>/dev/null || fail "the program ended although the close was cancelled"
wait_for "the text kept after the cancelled close" 20 editor_shows "$wid" 'for tomorrow'
close_window "$wid"
answer_box Right Return
wait_for "the program to end" 20 process_gone "$last_pid"
[ -s "$home/Zorvik.ini" ] || fail "the close wrote no settings file"
no_rows_tomorrow || fail "the discarded text was stored"
echo "unsaved text: ok"
