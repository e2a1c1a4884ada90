#!/usr/bin/env bash
# A century diary that another program made, without the program's index: the window draws,
# the index is built behind it, clicks show the right days, and a kill while the index is built
# leaves the diary whole, without the index, for the next start to build.
source "$(dirname "$0")/lib/common.sh"

home=$(make_home index)
book="$home/Vekta.db"
original="$scratch/original.db"
yesterday=$(date -d yesterday +%Y-%m-%d)
before=$(date -d '2 days ago' +%Y-%m-%d)

# 36,500 days up to today, each of about a kilobyte, made by the engine's own shell.
sqlite3 "$original" "CREATE TABLE IF NOT EXISTS MyDb(ID integer PRIMARY KEY,date datetime , diary string);
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 36499)
INSERT INTO MyDb(date, diary) SELECT date('now', 'localtime', '-' || (36499 - i) || ' days'),
    date('now', 'localtime', '-' || (36499 - i) || ' days') || ' の日記' || char(10) ||
    replace(hex(zeroblob(450)), '00', 'x') || char(10) FROM n;"

has_index() {
    [ "$(sql "$1" "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'MyDb'")" = 1 ]
}
# The stored text of a day, its last line feed kept (the shell's own line end and the x go).
text_of() { sql "$book" "SELECT diary FROM MyDb WHERE date = '$1'"; echo x; }
has_index "$original" && fail "the diary was made with an index"

# A kill while the index is built: the engine's journal is there from the build's first write
# to its commit. Tried a few times, since the build may end before the kill lands.
killed_during=0
for attempt in 1 2 3 4 5; do
    cp "$original" "$book"
    start "$home/zorvik"
    pid=$last_pid
    deadline=$((SECONDS + 60))
    until [ -e "$book-journal" ] || has_index "$book" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || fail "no build of the index began"
    done
    journal=0
    [ -e "$book-journal" ] && journal=1
    kill -9 "$pid"
    wait "$pid" 2>/dev/null || true
    [ "$(sql "$book" 'PRAGMA integrity_check')" = ok ] || fail "the kill left the diary damaged"
    [ "$(sql "$book" 'SELECT count(*) FROM MyDb')" = 36500 ] || fail "the kill lost rows"
    if [ $journal = 1 ] && ! has_index "$book"; then
        killed_during=1
        break
    fi
done
[ $killed_during = 1 ] || fail "no kill landed while the index was built"
echo "killed during the build at attempt $attempt"

# The next start: drawn, the index built behind it, the days shown by clicks.
start "$home/zorvik"
wid=$(window_id '^Zorvik$')
wait_for "the index" 60 has_index "$book"
xdotool windowfocus --sync "$wid"
click_at "$wid" $(calendar_today_row)
xdotool key Left
expected=$(text_of "$yesterday")
wait_for "yesterday's entry" 20 editor_shows "$wid" "${expected%$'\n'x}"
# The editor has the focus now: back to the calendar, and two days back.
click_at "$wid" $(calendar_today_row)
xdotool key Left Left
expected=$(text_of "$before")
wait_for "the entry of the day before" 20 editor_shows "$wid" "${expected%$'\n'x}"
[ "$(sql "$book" 'PRAGMA integrity_check')" = ok ] || fail "the diary is damaged"
echo "index: ok"
