#!/usr/bin/env bash
# One entry a day, with real input: a second "登録" on a day with an entry stores nothing and
# says so, "変更" stores the added text; a day of two rows is shown whole and "変更" leaves one
# row; Ctrl+S stores; closing over typed text and answering "保存" stores it and closes.
source "$(dirname "$0")/lib/common.sh"

day=$(today)
yesterday=$(date -d yesterday +%Y-%m-%d)
home=$(make_home diary)
diary="$home/Vekta.db"
seed_diary "$diary" "$yesterday" $'first row\n' "$yesterday" 'second row'

rows_of() { sql "$diary" "SELECT count(*) FROM MyDb WHERE date = '$1'"; }

start "$home/zorvik"
wid=$(window_id '^Zorvik$')
xdotool windowfocus --sync "$wid"
wait_for "today's empty day at start-up" 20 editor_shows "$wid" ''

# Typed and registered; then more typed and "登録" again: the box, still one row; "変更" stores.
type_at_editor_end "$wid" 'first'
click_at "$wid" $(insert_btn)
wait_for "the registered entry" 20 rows_are "$diary" "$day" $'first\n'
type_at_editor_end "$wid" ' and more'
click_at "$wid" $(insert_btn)
answer_box Return
[ "$(rows_of "$day")" = 1 ] || fail "a second 登録 stored a second row"
click_at "$wid" $(post_btn)
wait_for "the added text changed in" 20 rows_are "$diary" "$day" $'first and more\n'

# Yesterday's two rows are shown together; "変更" leaves one row with what the editor shows.
click_at "$wid" $(calendar_today_row)
xdotool key Left
wait_for "both rows of yesterday" 20 editor_shows "$wid" $'first row\n\nsecond row\n'
click_at "$wid" $(post_btn)
wait_for "the rows merged into one" 20 rows_are "$diary" "$yesterday" $'first row\n\nsecond row\n'

# Ctrl+S stores the typed text.
type_at_editor_end "$wid" 'saved'
xdotool key --clearmodifiers ctrl+s
wait_for "the text stored by Ctrl+S" 20 rows_are "$diary" "$yesterday" $'first row\n\nsecond row\nsaved\n'

# Typed, then the window closed: "保存" (the third button) stores and the program ends.
type_at_editor_end "$wid" ' at close'
close_window "$wid"
answer_box Right Right Return
wait_for "the program to end" 20 process_gone "$last_pid"
rows_are "$diary" "$yesterday" $'first row\n\nsecond row\nsaved at close\n' ||
    fail "the text was not stored at the close"
[ -s "$home/Zorvik.ini" ] || fail "the close wrote no settings file"
echo "one entry: ok"
