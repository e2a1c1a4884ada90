#!/usr/bin/env bash
# Typed text survives ends of the program that are no close: after a SIGKILL, after SIGTERM
# (which also writes the settings and ends with status 0), and after the X server goes away, the next start shows the text on its day, unsaved, and nothing reaches
# Vekta.db until "登録".
source "$(dirname "$0")/lib/common.sh"

day=$(today)
yesterday=$(date -d yesterday +%Y-%m-%d)
home=$(make_home diary)
diary="$home/Vekta.db"
seed_diary "$diary"
draft="$home/Vekta-draft.txt"

draft_holds() { [ -f "$draft" ] && [ "$(draft_of --only "$draft"; echo x)" = "$1"x ]; }

# start_on_yesterday: starts the program and shows yesterday, as a click and a key do.
start_on_yesterday() {
    start "$home/zorvik"
    wid=$(window_id '^Zorvik$')
    xdotool windowfocus --sync "$wid"
    click_at "$wid" $(calendar_today_row)
    xdotool key Left
    wait_for "yesterday's empty day" 20 editor_shows "$wid" ''
}
# ended_with STATUS CAUSE TEXT: the program, once CAUSE has ended it, has ended with STATUS and
# left TEXT as the draft of yesterday.
ended_with() {
    local expected=$1 cause=$2 text=$3 status=0
    wait "$last_pid" || status=$?
    [ "$status" = "$expected" ] || fail "the exit status after $cause is $status, not $expected"
    draft_holds "$yesterday"$'\n'"$text" || fail "the draft after $cause: $(cat "$draft" 2>&1)"
}
# After a start that found the draft: the text on its day, unsaved (closing asks), not stored;
# "登録" stores it on that day and removes the draft.
check_restored() {
    local text=$1
    start "$home/zorvik"
    wid=$(window_id '^Zorvik$')
    xdotool windowfocus --sync "$wid"
    wait_for "the draft's text in the editor" 20 editor_shows "$wid" "$text"
    no_rows "$diary" || fail "the draft reached the diary at start-up"
    close_window "$wid"
    answer_box Escape
    kill -0 "$last_pid" 2>/dev/null || fail "the restored text was not unsaved: the close asked nothing"
    click_at "$wid" $(insert_btn)
    wait_for "the restored text stored on its day" 20 rows_are "$diary" "$yesterday" "$text"$'\n'
    wait_for "the draft to go once the text is stored" 10 test ! -e "$draft"
    close_window "$wid"
    wait_for "the program to end" 20 process_gone "$last_pid"
    sql "$diary" "DELETE FROM MyDb"
}

# SIGKILL a second and a half after typing.
start_on_yesterday
type_at_editor_end "$wid" 'killed while typing'
wait_for "the draft" 10 draft_holds "$yesterday"$'\n''killed while typing'
sleep 1.5
kill -KILL "$last_pid"
wait_for "the killed program to end" 10 process_gone "$last_pid"
no_rows "$diary" || fail "a draft reached the diary"
[ "$(stat -c %a "$draft")" = 600 ] || fail "the draft's mode is $(stat -c %a "$draft")"
check_restored 'killed while typing'

# SIGTERM at once after typing, with the listing window open: the close's steps without the
# question, status 0.
start_on_yesterday
type_at_editor_end "$wid" 'terminated'
wait_for "the typed text in the editor" 20 editor_shows "$wid" 'terminated'
click_at "$wid" $(list_btn)
window_id '^一覧表示$' >/dev/null
kill -TERM "$last_pid"
ended_with 0 SIGTERM 'terminated'
grep -q '^Width=' "$home/Zorvik.ini" || fail "SIGTERM wrote no settings file"
rm "$home/Zorvik.ini"
check_restored 'terminated'

# The X server killed right after typing: the draft comes from memory, status 1.
xfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1200x24 -dpi 96 -nolisten tcp 3>"$xfile" 2>/dev/null &
xvfb=$!
pids+=("$xvfb")
wait_for "a second X server" 20 test -s "$xfile"
main_display=$DISPLAY
export DISPLAY=":$(head -n1 "$xfile")"
start_on_yesterday
# Killed as soon as the text is in the editor (the in-process tests show that the draft then
# comes from memory, without waiting for the next write).
type_at_editor_end "$wid" 'went'
wait_for "the typed text in the editor" 20 editor_shows "$wid" 'went'
kill -KILL "$xvfb"
ended_with 1 "the X server went" 'went'
grep -q 'connection to the display was lost' "$scratch/program.log" || fail "nothing said on standard error"
export DISPLAY=$main_display
check_restored 'went'
echo "draft: ok"
