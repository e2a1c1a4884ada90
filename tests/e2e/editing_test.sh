#!/usr/bin/env bash
# A day's entry registered, changed and deleted with real mouse and keyboard input.
source "$(dirname "$0")/lib/common.sh"

home=$(make_home diary)
diary="$home/Vekta.db"
start "$home/zorvik"
wid=$(window_id '^Zorvik$')
xdotool windowfocus --sync "$wid"
day=$(today)

click_at "$wid" $(calendar_today_row)
type_over_editor "$wid" 'Hello, diary: "quoted"; done'
xdotool key Return
paste_text '日本語の二行目'
# The pasted text comes from the clipboard's owner a moment later: register only once it is in.
pasted() {
    xdotool key --clearmodifiers ctrl+a ctrl+c
    [[ "$(xsel -b -o)" == *'日本語の二行目' ]]
}
wait_for "the pasted line in the editor" 10 pasted
xdotool key --clearmodifiers ctrl+End
xdotool key Return
click_at "$wid" $(insert_btn)
expected=$'Hello, diary: "quoted"; done\n日本語の二行目\n'
wait_for "the registered entry" 20 rows_are "$home/Vekta.db" "$day" "$expected"

type_over_editor "$wid" 'changed'
click_at "$wid" $(post_btn)
wait_for "the changed entry" 10 rows_are "$home/Vekta.db" "$day" $'changed\n'

# Clicking the day again over typed text asks first; 破棄 shows the stored text.
type_over_editor "$wid" 'not stored'
click_at "$wid" $(calendar_today_row)
answer_box Right Return
wait_for "the stored text shown again" 20 editor_shows "$wid" $'changed\n'

click_at "$wid" $(del_btn)
wait_for "the deleted entry" 10 no_rows "$home/Vekta.db"
close_window "$wid"
wait_for "the program to end" 10 process_gone "$last_pid"
echo "editing: ok"
