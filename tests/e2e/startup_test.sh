#!/usr/bin/env bash
# The installed program starts in an empty folder, creates its diary there, follows a link to
# its real folder, and shows the store's failure in the error box without stopping.
source "$(dirname "$0")/lib/common.sh"

# The table and its index as the program's own statements make them (the engine keeps their
# texts without "IF NOT EXISTS").
seed_diary "$scratch/reference.db"
schema=$(sql "$scratch/reference.db" "SELECT sql FROM sqlite_master")

# A first start in an empty folder, started from another working folder.
home=$(make_home first)
start "$home/zorvik"
wid=$(window_id '^Zorvik$')
wait_for "the database file" 10 test -s "$home/Vekta.db"
[ "$(sql "$home/Vekta.db" "SELECT sql FROM sqlite_master")" = "$schema" ] ||
    fail "unexpected schema: $(sql "$home/Vekta.db" "SELECT sql FROM sqlite_master")"
[ ! -e "$scratch/Vekta.db" ] || fail "the database was made in the working folder"
close_window "$wid"
wait_for "the program to end after close" 10 process_gone "$last_pid"

# Started through a symbolic link in another folder: the files are in the target's folder.
target=$(make_home target)
mkdir -p "$scratch/links"
ln -s "$target/zorvik" "$scratch/links/zorvik"
start "$scratch/links/zorvik" "$scratch/links"
wid=$(window_id '^Zorvik$')
wait_for "the database beside the link's target" 10 test -s "$target/Vekta.db"
[ ! -e "$scratch/links/Vekta.db" ] || fail "the database was made beside the link"
close_window "$wid"
wait_for "the program to end" 10 process_gone "$last_pid"

# A store that cannot be opened: the error box, then the main window after Return.
broken=$(make_home broken)
mkdir "$broken/Vekta.db"
start "$broken/zorvik"
answer_error_box
wid=$(window_id '^Zorvik$')
kill -0 "$last_pid" || fail "the program ended after OK"
close_window "$wid"
wait_for "the program to end" 10 process_gone "$last_pid"
echo "startup: ok"
