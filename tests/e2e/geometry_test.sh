#!/usr/bin/env bash
# The main window reopens where it was closed, after real moves, resizes and a close request.
source "$(dirname "$0")/lib/common.sh"

home=$(make_home diary)
start "$home/zorvik"
wid=$(window_id '^Zorvik$')
xdotool windowmove "$wid" 210 160
xdotool windowsize "$wid" 800 420
wait_for "the new size" 10 bash -c "xwininfo -id $wid | grep -q 'Width: 800' && xwininfo -id $wid | grep -q 'Height: 420'"
before=$(client_geometry "$wid")
close_window "$wid"
wait_for "the program to end" 10 process_gone "$last_pid"
grep -qx 'Width=800' "$home/Zorvik.ini" || fail "Zorvik.ini: $(cat "$home/Zorvik.ini")"
grep -qx 'Height=420' "$home/Zorvik.ini" || fail "Zorvik.ini: $(cat "$home/Zorvik.ini")"
[ "$(head -n1 "$home/Zorvik.ini")" = "[Form]" ] || fail "no section line"

start "$home/zorvik"
wid=$(window_id '^Zorvik$')
at_old_place() { [ "$(client_geometry "$wid")" = "$before" ]; }
wait_for "the window at its old place" 10 at_old_place
echo "before close: $before; after restart: $(client_geometry "$wid")"
close_window "$wid"
wait_for "the program to end" 10 process_gone "$last_pid"

# A stored size smaller than the window's contents opens as stored and is written back as read.
for size in 300x130 200x100; do
    width=${size%x*} height=${size#*x}
    printf '[Form]\nTop=40\nLeft=30\nHeight=%s\nWidth=%s\n' "$height" "$width" >"$home/Zorvik.ini"
    start "$home/zorvik"
    wid=$(window_id '^Zorvik$')
    wait_for "the stored size $size" 10 bash -c \
        "xwininfo -id $wid | grep -q 'Width: $width\$' && xwininfo -id $wid | grep -q 'Height: $height\$'"
    close_window "$wid"
    wait_for "the program to end" 10 process_gone "$last_pid"
    grep -qx "Width=$width" "$home/Zorvik.ini" || fail "$size: Zorvik.ini: $(cat "$home/Zorvik.ini")"
    grep -qx "Height=$height" "$home/Zorvik.ini" || fail "$size: Zorvik.ini: $(cat "$home/Zorvik.ini")"
done
echo "geometry: ok"
