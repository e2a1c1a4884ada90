#!/usr/bin/env bash
# A daily copy put back over the diary with cp while the installed program runs, then Ctrl+S: the
# program reads the restored file afresh, writes nothing from the old file's pages, and shows the
# restored entry before the text typed since; the diary passes the engine's integrity check with
# every restored row intact.
source "$(dirname "$0")/lib/common.sh"

home=$(make_home restore)
day=$(today)
seed_diary "$home/Vekta.db" "$day" $'today\n' 2021-01-01 $'older\n' 2021-01-02 $'"quoted"; text\n'
start "$home/zorvik"
wid=$(window_id '^Zorvik$')
xdotool windowfocus --sync "$wid"
copy="$home/backups/Vekta-$day.db"
wait_for "today's copy" 60 test -e "$copy"
restored=$(sql "$copy" "SELECT ID, date, hex(diary) FROM MyDb ORDER BY ID")

wait_for "today's entry" 20 editor_shows "$wid" $'today\n'
type_at_editor_end "$wid" 'changed'
xdotool key --clearmodifiers ctrl+s
wait_for "the change" 20 rows_are "$home/Vekta.db" "$day" $'today\nchanged\n'

cp "$copy" "$home/Vekta.db"
type_at_editor_end "$wid" ' again'
xdotool key --clearmodifiers ctrl+s
# Nothing of the old view is written: the restored entry comes first, the typed text after it.
wait_for "the restored entry shown" 20 editor_shows "$wid" $'today\n\ntoday\nchanged again\n'
[ "$(sql "$home/Vekta.db" "PRAGMA integrity_check")" = ok ] || fail "the restored diary is damaged"
[ "$(sql "$home/Vekta.db" "SELECT ID, date, hex(diary) FROM MyDb ORDER BY ID")" = "$restored" ] ||
    fail "the restored rows changed"

# The next Ctrl+S stores what the editor shows, into the restored file.
xdotool key --clearmodifiers ctrl+s
wait_for "the joined entry stored" 20 rows_are "$home/Vekta.db" "$day" $'today\n\ntoday\nchanged again\n'
[ "$(sql "$home/Vekta.db" "PRAGMA integrity_check")" = ok ] || fail "the diary is damaged"
[ "$(sql "$home/Vekta.db" "SELECT date, diary FROM MyDb WHERE date < '2021-12-31' ORDER BY ID")" = \
    $'2021-01-01|older\n\n2021-01-02|"quoted"; text' ] || fail "the other restored rows changed"
no_window '^zorvik$' || fail "an error box came up"
close_window "$wid"
wait_for "the program to end" 10 process_gone "$last_pid"
echo "restore: ok"
