#!/usr/bin/env bash
# The installed program read through the accessibility bus, as a screen reader reads it: the
# buttons' captions, the calendar's name following a click and a key, the editor's text after a
# click on a day and a key, next year's marks, the question and the information box with their
# texts and buttons, and the error box's message.
source "$(dirname "$0")/lib/common.sh"

# The other tests keep the bridge off; here it is the point.
source "$(dirname "$0")/lib/atspi.sh"

# How the calendar says a date, from the system's own calendar: "Sunday, October 24, 2021".
date_words() { LC_ALL=C date -d "$1" +'%A, %B %-d, %Y'; }
cell_words() { LC_ALL=C date -d "$1" +'%-d %B %Y'; }

# A diary with an entry on a day of this month that is not today.
this_month=$(date +%Y-%m)
entry_day="$this_month-01"
[ "$entry_day" != "$(today)" ] || entry_day="$this_month-02"
next_day=$(date -d "$entry_day +1 day" +%Y-%m-%d)
next_year_day=$(date -d "$next_day +1 year" +%Y-%m-%d)
# An entry next year on another day of the month; the day of this year's entry has none then.
next_year_same=$(date -d "$entry_day +1 year" +%Y-%m-%d)
next_year_entry="$(date -d "$next_year_day" +%Y-%m)-20"
[ "$next_year_entry" != "$next_year_day" ] || next_year_entry="$(date -d "$next_year_day" +%Y-%m)-21"
entry=$'A first line\n日本語の二行目\n'
home=$(make_home diary)
seed_diary "$home/Vekta.db" "$entry_day" "$entry" "$next_year_entry" $'next year\n'

start "$home/zorvik"
wid=$(window_id '^Zorvik$')
xdotool windowfocus --sync "$wid"

captions=$(reader buttons)
[ "$captions" = $'登録\n削除\n変更\n一覧表示' ] || fail "the buttons read '$captions'"

reader expect-calendar "$(date_words "$(today)")"

# A click on the entry's day: announced, then the editor shows the entry.
centre=$(reader cell-centre "$(cell_words "$entry_day"), has an entry")
read -r x y <<<"$centre"
reader expect-calendar-event "$(date_words "$entry_day"), has an entry" -- \
    xdotool mousemove "$x" "$y" click 1
reader expect-text "日記" "$entry"

# The calendar has the focus from the click; a key moves the selection to the next day, and
# the editor follows it.
reader expect-calendar-event "$(date_words "$next_day")" -- xdotool key Right
reader expect-text "日記" ""

# The outer arrow to next year: that year's marks, not this year's.
reader expect-calendar-event "$(date_words "$next_year_day")" -- \
    xdotool mousemove --window "$wid" 238 15 click 1
reader cell-centre "$(cell_words "$next_year_entry"), has an entry" >/dev/null
reader cell-centre "$(cell_words "$next_year_same")" >/dev/null

# Typed text, then the window closed: the question is an alert that says what it asks, with
# its three buttons; キャンセル keeps the window.
xdotool mousemove --window "$wid" $(editor_point) click 1
xdotool type --delay 30 'typed'
close_window "$wid"
reader expect-alert "入力した日記は登録されていません。" \
    "「$next_year_day」の入力を保存しますか？" --buttons "キャンセル" "破棄" "保存"
answer_box Return
# "変更" of a day without an entry: an alert too.
click_at "$wid" $(post_btn)
reader expect-alert "この日の日記はまだありません。" "新しい日記は「登録」で保存します。" --buttons "OK"
answer_box Return
close_window "$wid"
answer_box Right Return
wait_for "the program to end" 10 process_gone "$last_pid"

# A store that cannot be opened: the error box is an alert that says the message.
broken=$(make_home broken)
mkdir "$broken/Vekta.db"
start "$broken/zorvik"
reader expect-alert "SQLite3Connection1 : unable to open database file.

Press OK to ignore and risk data corruption.
Press Abort to kill the program."
answer_error_box
wid=$(window_id '^Zorvik$')
close_window "$wid"
wait_for "the program to end" 10 process_gone "$last_pid"

# A second start beside a running copy that cannot answer (stopped here): its box says why it
# opens no window.
busy=$(make_home busy)
start "$busy/zorvik"
first_pid=$last_pid
wid=$(window_id '^Zorvik$')
kill -STOP "$first_pid"
start "$busy/zorvik"
reader expect-alert "Zorvik はこの日記ですでに起動しています。"
kill -CONT "$first_pid"
box=$(window_id '^zorvik$')
focus_window "$box"
xdotool key Return
wait_for "the second start to end" 10 process_gone "$last_pid"
close_window "$wid"
wait_for "the program to end" 10 process_gone "$first_pid"
echo "a11y: ok"
