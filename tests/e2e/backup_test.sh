#!/usr/bin/env bash
# The installed program copies its diary and its history into backups/ once a day and again
# when the date changes while it runs, on a faked clock: the copy holds every row, the fourteen
# newest copies and the oldest of each month before stay, and a copy that cannot be made says so
# on standard error only, with the window working.
source "$(dirname "$0")/lib/common.sh"

# The faked clock fakes the time, not the times of files: fontconfig run on it finds a font cache
# made on the real clock valid, and leaves it as it was.
fonts="$scratch/fonts"
mkdir -p "$fonts/dir"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$fonts/dir/"
printf '<fontconfig><dir>%s</dir><cachedir>%s</cachedir></fontconfig>\n' "$fonts/dir" \
    "$fonts/cache" >"$fonts/fonts.conf"
export FONTCONFIG_FILE="$fonts/fonts.conf"
fc-list >/dev/null
cache_times() { stat -c '%n %y' "$fonts/cache"/*.cache-*; }
made=$(cache_times)
[ -n "$made" ] || fail "fontconfig made no cache in $fonts/cache"
(use_faked_clock '@2021-03-31 10:00:00' && exec fc-list) >/dev/null
[ "$(cache_times)" = "$made" ] || fail "on the faked clock fontconfig wrote its cache anew"
unset FONTCONFIG_FILE

home=$(make_home daily)
seed_diary "$home/Vekta.db" 2021-03-30 $'yesterday\n' 2021-03-31 $'today\'s "entry"\n'
mkdir "$home/backups"
for day in 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15; do
    cp "$home/Vekta.db" "$home/backups/Vekta-2021-03-$day.db"
done
# February's oldest stays beside March's newest, and so does the copy of a year before: months
# count by the copies there are, not by the clock. A copy dated after today stays too.
for day in 2021-02-10 2021-02-20 2020-02-01 2024-05-05; do
    cp "$home/Vekta.db" "$home/backups/Vekta-$day.db"
done
echo "left by a copy cut short" >"$home/backups/Vekta-2021-03-20.db.partial"
echo "mine" >"$home/backups/notes.txt"
seed_history "$home/Vekta-history.db" 2021-03-30 'an earlier text'

start_at '2021-03-31 10:00:00' "$home/zorvik"
wid=$(window_id '^Zorvik$')
wait_for "today's copy" 60 test -e "$home/backups/Vekta-2021-03-31.db"
[ "$(sql "$home/backups/Vekta-2021-03-31.db" "SELECT ID, date, diary FROM MyDb")" = \
    "$(sql "$home/Vekta.db" "SELECT ID, date, diary FROM MyDb")" ] || fail "the copy differs"
[ "$(sql "$home/backups/Vekta-2021-03-31.db" "PRAGMA integrity_check")" = ok ] ||
    fail "the copy fails the integrity check"
wait_for "the history's copy" 60 test -e "$home/backups/Vekta-history-2021-03-31.db"
[ "$(sql "$home/backups/Vekta-history-2021-03-31.db" "SELECT diary FROM Versions")" = \
    "an earlier text" ] || fail "the history's copy differs"
wait_for "the oldest copies to go" 10 test ! -e "$home/backups/Vekta-2021-03-02.db"
kept=$(cd "$home/backups" && ls | tr '\n' ' ')
expected="Vekta-2020-02-01.db Vekta-2021-02-10.db Vekta-2021-03-03.db Vekta-2021-03-04.db Vekta-2021-03-05.db Vekta-2021-03-06.db \
Vekta-2021-03-07.db Vekta-2021-03-08.db Vekta-2021-03-09.db Vekta-2021-03-10.db \
Vekta-2021-03-11.db Vekta-2021-03-12.db Vekta-2021-03-13.db Vekta-2021-03-14.db \
Vekta-2021-03-15.db Vekta-2021-03-31.db Vekta-2024-05-05.db Vekta-history-2021-03-31.db notes.txt "
[ "$kept" = "$expected" ] || fail "kept: $kept"
close_window "$wid"
wait_for "the program to end" 10 process_gone "$last_pid"

# backups/ is a file: no error box, one line on standard error for each file, the window works.
broken=$(make_home broken)
seed_diary "$broken/Vekta.db" 2021-03-31 $'kept\n'
echo "mine" >"$broken/backups"
start_at '2021-03-31 10:00:00' "$broken/zorvik"
wid=$(window_id '^Zorvik$')
wait_for "the line on standard error" 60 grep -q "no backup of the diary today: .*backups is not a folder" \
    "$scratch/program.log"
# The history file, which every start makes, is copied in the same way and fails in the same way.
wait_for "the history's line" 60 grep -q "no backup of the history today: .*backups is not a folder" \
    "$scratch/program.log"
[ "$(grep -c "no backup" "$scratch/program.log")" = 2 ] || fail "more than one line for each file"
no_window '^zorvik$' || fail "an error box came up"
[ "$(cat "$broken/backups")" = mine ] || fail "the file in the folder's place changed"
# The diary still works: the today row shows the entry, the editor gives it back.
read -r x y <<<"$(calendar_today_row)"
click_at "$wid" "$x" "$y"
read -r x y <<<"$(editor_point)"
shows_entry() { [ "$(copy_text_area "$wid" "$x" "$y")" = kept ]; }
wait_for "today's entry in the editor" 10 shows_entry
close_window "$wid"
wait_for "the program to end" 10 process_gone "$last_pid"

# Running past midnight: the new day's copy comes within a minute of the change. The clock is
# set off by a fixed offset, so that this script knows the program's time: the program starts
# 90 s before midnight, with the day's copy already made.
late=$(make_home late)
seed_diary "$late/Vekta.db" 2021-03-31 $'late\n'
mkdir "$late/backups"
cp "$late/Vekta.db" "$late/backups/Vekta-2021-03-31.db"
midnight=$(date -d '2021-04-01 00:00:00' +%s)
offset=$((midnight - 90 - $(date +%s)))
(cd "$scratch" && use_faked_clock "$(printf '%+d' "$offset")" && exec "$late/zorvik") \
    >"$scratch/program.log" 2>&1 &
pids+=($!)
last_pid=$!
wid=$(window_id '^Zorvik$')
[ $(($(date +%s) + offset)) -lt "$midnight" ] || fail "the program took 90 s to show its window"
[ ! -e "$late/backups/Vekta-2021-04-01.db" ] || fail "a copy of the next day before midnight"
wait_for "the new day's copy" 150 test -e "$late/backups/Vekta-2021-04-01.db"
[ $(($(date +%s) + offset)) -lt $((midnight + 60)) ] || fail "the copy came over a minute late"
[ "$(sql "$late/backups/Vekta-2021-04-01.db" "SELECT diary FROM MyDb")" = late ] ||
    fail "the new day's copy differs"
[ "$(sql "$late/backups/Vekta-2021-04-01.db" "PRAGMA integrity_check")" = ok ] ||
    fail "the new day's copy fails the integrity check"
[ -z "$(grep "no backup" "$scratch/program.log")" ] || fail "$(cat "$scratch/program.log")"
close_window "$wid"
wait_for "the program to end" 10 process_gone "$last_pid"
echo "backup: ok"
