#!/usr/bin/env bash
# Left running over midnight: the calendar's today and the editor's saved day move to the new
# day by themselves, and the morning's text is stored under the morning's day. The clock is set
# off by a fixed offset, so that this script knows the program's time.
source "$(dirname "$0")/lib/common.sh"

home=$(make_home diary)
seed_diary "$home/Vekta.db" 2021-03-31 $'late\n'
midnight=$(date -d '2021-04-01 00:00:00' +%s)
offset=$((midnight - 40 - $(date +%s)))
program_time() { echo $(($(date +%s) + offset)); }
(cd "$scratch" && use_faked_clock "$(printf '%+d' "$offset")" && exec "$home/zorvik") \
    >"$scratch/program.log" 2>&1 &
pids+=($!)
last_pid=$!
wid=$(window_id '^Zorvik$')
xdotool windowfocus --sync "$wid"
wait_for "the evening's entry at start-up" 20 editor_shows "$wid" $'late\n'
[ "$(program_time)" -lt "$midnight" ] || fail "the program took 40 s to show its entry"

# No input from here until the date has changed: what moves, moves by the program's own look at
# the date, which comes within a second of midnight (a busy machine may be later).
# The calendar alone: the editor's cursor blinks.
picture() { import -window "$wid" -crop 256x274+0+0 rgb:- 2>/dev/null | md5sum; }
evening=$(picture)
after_midnight() { [ "$(program_time)" -ge $((midnight + 2)) ]; }
wait_for "midnight on the program's clock" 60 after_midnight
redrawn() { [ "$(picture)" != "$evening" ]; }
wait_for "the window to show the new day" 60 redrawn

no_window '^zorvik$' || fail "an error box came up"
wait_for "the new day in the editor" 20 editor_shows "$wid" ''
type_at_editor_end "$wid" 'morning'
xdotool key --clearmodifiers ctrl+s
wait_for "the morning's text under the new day" 20 rows_are "$home/Vekta.db" 2021-04-01 $'morning\n'
rows_are "$home/Vekta.db" 2021-03-31 $'late\n' || fail "the evening's entry changed"
close_window "$wid"
wait_for "the program to end" 10 process_gone "$last_pid"
echo "midnight: ok"
