#!/usr/bin/env bash
# The listing window opened, listed and saved with real input and the real file chooser.
source "$(dirname "$0")/lib/common.sh"

home=$(make_home diary)
open_listing "$home"
expected="**  $yesterday ( $(weekday "$yesterday")曜 ) **"$'\nline one\n二行目\n\n\n'"**  $day ( $(weekday "$day")曜 ) **"$'\ntoday\'s entry\n\n\n'
xdotool windowfocus --sync "$list"
click_at "$list" 373 36
shown=$(copy_text_area "$list" 270 200; echo x)
[ "${shown%x}" = "$expected" ] || fail "the listing reads '${shown%x}'"

# Save through the real chooser; a name without extension gets ".txt".
click_at "$list" 465 36
chooser=$(window_id '^Save file as$')
xdotool windowfocus --sync "$chooser"
xdotool type --delay 20 "$scratch/listing"
xdotool key Return
wait_for "the saved listing" 10 test -s "$scratch/listing.txt"
[ "$(cat "$scratch/listing.txt"; echo x)" = "${expected}x" ] || fail "the saved file differs"

# Escape closes the listing window; the main window is usable again.
xdotool windowfocus --sync "$list"
xdotool key Escape
wait_for "the listing window to close" 10 no_window '^一覧表示$'
close_window "$wid"
wait_for "the program to end" 10 process_gone "$last_pid"
echo "listing: ok"
