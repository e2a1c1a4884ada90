#!/usr/bin/env bash
# An entry registered with the keyboard alone: the calendar moved by keys, the day shown with
# Return, the editor reached and left with Tab, the register button pressed with Space.
source "$(dirname "$0")/lib/common.sh"

home=$(make_home diary)
start "$home/zorvik"
wid=$(window_id '^Zorvik$')
focus_window "$wid"
day=$(date -d tomorrow +%Y-%m-%d)
# The calendar has the focus first: Home is today, Right the next day, Return shows its entry.
xdotool key Home Right Return
# Tab runs through the four buttons to the editor.
xdotool key Tab Tab Tab Tab Tab
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 30 'typed without a mouse'
# From the editor, Tab goes round to the calendar and then to the register button.
xdotool key Tab Tab space
wait_for "the registered entry" 10 rows_are "$home/Vekta.db" "$day" $'typed without a mouse\n'
close_window "$wid"
wait_for "the program to end" 10 process_gone "$last_pid"
echo "keyboard: ok"
