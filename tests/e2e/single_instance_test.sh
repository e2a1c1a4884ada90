#!/usr/bin/env bash
# One running copy per diary: a second start in the same folder brings the first copy's topmost
# window to the front and ends at once; a copy in another folder runs beside it; a killed copy
# never blocks the next start; a read-only folder starts as it always did.
source "$(dirname "$0")/lib/common.sh"

# The number of visible windows named exactly TITLE.
count_windows() {
    local id n=0
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
        [[ "$(xdotool getwindowname "$id" 2>/dev/null)" =~ $1 ]] && n=$((n + 1))
    done
    echo "$n"
}
main_windows_are() { [ "$(count_windows '^Zorvik$')" = "$1" ]; }
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
# The main window of the program with that pid.
main_window_of() { xdotool search --all --pid "$1" --onlyvisible --name '^Zorvik$' | head -n1; }
viewable() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }

# again PROGRAM: a further start, run to its end; sets `status` and `millis`.
again() {
    local t0 t1
    t0=$(date +%s%N)
    set +e
    (cd "$scratch" && exec timeout 30 "$1") >"$scratch/again.log" 2>&1
    status=$?
    set -e
    t1=$(date +%s%N)
    millis=$(((t1 - t0) / 1000000))
}

# again_raises PROGRAM WINDOW: a further start ends with 0, having opened no window of its own
# (a start that finds the first copy busy shows a box and ends with 1), and WINDOW is the active
# one; the two copies' main windows are all there is. How fast it ends is a benchmark figure
# (scripts/bench.sh); here it only has to end, within ten times what a loaded machine takes.
again_raises() {
    again "$1"
    [ "$status" = 0 ] || fail "the second start ended with $status: $(cat "$scratch/again.log")"
    [ "$millis" -le 10000 ] || fail "the second start took $millis ms"
    wait_for "window $2 to be the active one" 10 active_is "$2"
    main_windows_are 2 || fail "$(count_windows '^Zorvik$') main windows after the second start"
    echo "a second start ended in $millis ms"
}

# raises_open_window TITLE_REGEX: with the first copy's window of that title open, a further start
# brings it to the front; Escape then closes it.
raises_open_window() {
    local window
    window=$(window_id "$1")
    focus_window "$other_wid"
    again_raises "$first/zorvik" "$window"
    focus_window "$window"
    xdotool key Escape
    wait_for "the window $1 to close" 10 no_window "$1"
}

first=$(make_home first)
other=$(make_home other)

start "$first/zorvik"
first_pid=$last_pid
wid=$(window_id '^Zorvik$')
focus_window "$wid"
[ -e "$first/.Vekta.db.lock" ] || fail "no lock file beside the diary"

# A copy in another folder is another diary: it opens its own window, which takes the focus.
start "$other/zorvik"
other_pid=$last_pid
wait_for "two main windows" 60 main_windows_are 2
other_wid=$(main_window_of "$other_pid")
focus_window "$other_wid"

# The same folder again: the first copy's window comes to the front.
again_raises "$first/zorvik" "$wid"
kill -0 "$first_pid" || fail "the first copy ended"

# With the listing window open, that window comes to the front.
click_at "$wid" $(list_btn)
raises_open_window '^一覧表示$'

# And so does the history window.
focus_window "$wid"
xdotool key --clearmodifiers ctrl+h
raises_open_window '^履歴$'

# Minimised, it is shown again.
xdotool windowminimize "$wid"
wait_for "the window to be minimised" 10 bash -c "! xwininfo -id $wid | grep -q IsViewable"
again_raises "$first/zorvik" "$wid"
viewable "$wid" || fail "the minimised window was not shown again"

# A copy that cannot answer (stopped here) still keeps the folder: the new start says so in a
# box instead of opening a window on the same diary, and ends once the box is answered.
kill -STOP "$first_pid"
(cd "$scratch" && exec "$first/zorvik") >"$scratch/busy.log" 2>&1 &
busy_pid=$!
pids+=("$busy_pid")
box=$(window_id '^zorvik$')
main_windows_are 2 || fail "the busy start opened a main window"
focus_window "$box"
xdotool key Return
wait_for "the busy start to end" 10 process_gone "$busy_pid"
set +e
wait "$busy_pid"
busy_status=$?
set -e
[ "$busy_status" = 1 ] || fail "the busy start ended with $busy_status"
kill -CONT "$first_pid"

# Killed, the first copy leaves its lock behind it to nobody: the next start opens the diary.
kill -9 "$first_pid"
wait_for "the first copy to die" 10 process_gone "$first_pid"
start "$first/zorvik"
first_pid=$last_pid
wait_for "the restarted window" 60 main_windows_are 2
wid=$(main_window_of "$first_pid")
focus_window "$other_wid"
again_raises "$first/zorvik" "$wid"

# Closed, the copy lets go of the folder and leaves the lock file for the next run.
close_window "$wid"
wait_for "the first copy to end" 10 process_gone "$first_pid"
[ -e "$first/.Vekta.db.lock" ] || fail "the lock file went with the program"
close_window "$other_wid"
wait_for "the other copy to end" 10 process_gone "$other_pid"

# A read-only folder (a private read-only mount) without a lock file: no lock can be had, so
# the program starts without the guard, as it did before, with no message.
if ! unshare -m true 2>/dev/null; then
    echo "single_instance: ok (read-only folder skipped: no private mounts here)"
    exit 0
fi
start_read_only() {
    (cd "$scratch" && exec unshare -m sh -c \
        'mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" && exec "$1/zorvik"' sh "$1") \
        >"$scratch/program.log" 2>&1 &
    pids+=($!)
    last_pid=$!
}
ro=$(make_home read-only)
seed_diary "$ro/Vekta.db" 2021-10-24 kept
start_read_only "$ro"
wid=$(window_id '^Zorvik$')
[ ! -e "$ro/.Vekta.db.lock" ] || fail "a lock file in the read-only folder"
# Closing reports that the settings cannot be written, and the window stays, as it always did
# there.
close_window "$wid"
answer_error_box
viewable "$wid" || fail "the main window went although its settings were not written"
kill "$last_pid"
wait_for "the program to end" 10 process_gone "$last_pid"

# A lock file left there from a writable day still guards the read-only folder.
touch "$ro/.Vekta.db.lock"
start_read_only "$ro"
ro_pid=$last_pid
wid=$(window_id '^Zorvik$')
start "$other/zorvik"
other_pid=$last_pid
wait_for "two main windows" 60 main_windows_are 2
other_wid=$(main_window_of "$other_pid")
focus_window "$other_wid"
again_raises "$ro/zorvik" "$wid"
kill "$ro_pid"
wait_for "the program to end" 10 process_gone "$ro_pid"
close_window "$other_wid"
wait_for "the other copy to end" 10 process_gone "$other_pid"
echo "single_instance: ok"
