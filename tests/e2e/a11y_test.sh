#!/usr/bin/env bash
# The installed program read through the accessibility bus, as a screen reader reads it: the
# buttons' captions, the calendar's name following a click and a key, the editor's text after a
# click on a day, and the error box's message.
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
entry=$'A first line\n日本語の二行目\n'
home=$(make_home diary)
sql "$home/Vekta.db" "CREATE TABLE MyDb(ID integer PRIMARY KEY,date datetime , diary string);
    INSERT INTO MyDb(date, diary) VALUES('$entry_day', '$entry')"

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

# The calendar has the focus from the click; a key moves the selection to the next day.
reader expect-calendar-event "$(date_words "$next_day")" -- xdotool key Right

close_window "$wid"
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
