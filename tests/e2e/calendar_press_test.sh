#!/usr/bin/env bash
# A press on the calendar whose release the error box takes: the editor follows the day the press
# moved to, and "変更" never stores one day's text over another's.
source "$(dirname "$0")/lib/common.sh"

home=$(make_home diary)
diary="$home/Vekta.db"
# 20 November cannot show its marks: a row of the month holds a day that does not exist.
seed_diary "$diary" 2021-10-20 $'october\n' 2021-11-20 $'november\n' 2021-11-31 $'no such day\n'
start_at "2021-10-20 10:00:00" "$home/zorvik"
wid=$(window_id '^Zorvik$')
xdotool windowfocus --sync "$wid"
wait_for "today's entry" 20 editor_shows "$wid" $'october\n'

# The next month's arrow, in the title row of the calendar (256 pixels wide): the box opens
# while the button is down, and the release goes to the box.
click_at "$wid" 200 15
answer_error_box
wait_for "the entry of 20 November" 20 editor_shows "$wid" $'november\n'
type_at_editor_end "$wid" 'more'
click_at "$wid" $(post_btn)
wait_for "the change" 10 rows_are "$diary" 2021-11-20 $'november\nmore\n'
rows_are "$diary" 2021-10-20 $'october\n' || fail "20 October changed"
close_window "$wid"
wait_for "the program to end" 20 process_gone "$last_pid"
