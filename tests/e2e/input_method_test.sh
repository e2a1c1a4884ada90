#!/usr/bin/env bash
# Typing through a real Japanese input method, ibus with the Anthy engine, on the installed
# program: text still being composed is typed text (the status says "未登録", the draft holds it,
# and closing asks, naming the day, with "キャンセル" keeping the composed text), "登録" with a
# composition open stores the composed text, two conversions undo in two steps, a click in the
# editor while composing keeps the composition for Ctrl+S to store, Ctrl+H while composing is
# Anthy's Backspace and no history, and a date typed in the full-width forms the input method
# gives is read by the listing's date field.
source "$(dirname "$0")/lib/common.sh"
# A session bus of the test's own, which the input method's daemon shares with the program, and
# the accessibility bus, through which the texts are read without a click (a click into the
# editor would end the composition).
source "$(dirname "$0")/lib/atspi.sh"

stop_input_method() {
    ibus exit >/dev/null 2>&1 || true
    stop_buses
}
trap stop_input_method EXIT
# The Anthy engine runs python3 from the PATH: the system's, which has the gi module.
PATH=/usr/bin:/bin:$PATH ibus-daemon -d -x -r >"$scratch/ibus.log" 2>&1 ||
    fail "ibus-daemon did not start: $(cat "$scratch/ibus.log")"
# Asking for the engine can report a failure while the engine is still starting: what counts is
# the engine that the daemon then names.
anthy_set() {
    ibus engine anthy >/dev/null 2>&1 || true
    [ "$(ibus engine 2>/dev/null)" = anthy ]
}
wait_for "the Anthy engine" 30 anthy_set
export GTK_IM_MODULE=ibus XMODIFIERS=@im=ibus

day=$(today)
week_ago=$(date -d '7 days ago' +%Y-%m-%d)
home=$(make_home diary)
diary="$home/Vekta.db"
seed_diary "$diary" "$week_ago" $'a week ago\n'
draft="$home/Vekta-draft.txt"

draft_holds() { [ -f "$draft" ] && [ "$(draft_of --only "$draft"; echo x)" = "$1"x ]; }
editor_text() { reader text 日記; }
# Waits until the editor's text is no longer $1 and prints it.
editor_text_after() {
    local deadline=$((SECONDS + 20)) now
    while now=$(editor_text) && [ "$now" = "$1" ]; do
        [ $SECONDS -lt $deadline ] || fail "the editor's text stayed '$1'; the draft: '$(cat "$draft")'"
        sleep 0.05
    done
    printf %s "$now"
}
# Converts the open composition with a space, waits until the draft shows the conversion (the
# first candidate, whichever it is), and commits it with Return.
convert() {
    local reading
    reading=$(cat "$draft")
    xdotool key space
    converted() { [ "$(cat "$draft")" != "$reading" ]; }
    wait_for "the draft of the conversion of '$reading'" 20 converted
    xdotool key Return
}

start "$home/zorvik"
wid=$(window_id '^Zorvik$')
focus_window "$wid"
click_at "$wid" $(editor_point)
reader expect-text 日記 ""
# The daemon starts its default engine a moment after it is up, in place of the one asked for
# before: asked again now that the editor has the focus, Anthy stays.
wait_for "the Anthy engine for the editor" 30 anthy_set

# Kana input on; romaji typed is a composition, not yet text. The draft holds it as if
# committed, so once it is there the input method has sent the whole composition.
xdotool key ctrl+j
xdotool type --delay 80 ame
wait_for "the draft of the composition" 20 draft_holds "$day"$'\n'"あめ"
reader expect-status "未登録"
[ "$(editor_text)" = "" ] || fail "the keys reached the text without a composition: '$(editor_text)'"

# Closing with the composition open asks, naming the day; キャンセル keeps the composed text,
# now typed text of the editor, and the window.
close_window "$wid"
reader expect-alert "入力した日記は登録されていません。" "「$day」の入力を保存しますか？" \
    --buttons キャンセル 破棄 保存
answer_box Escape
reader expect-text 日記 "あめ"
kill -0 "$last_pid" 2>/dev/null || fail "the program ended after キャンセル"
[ "$(sql "$diary" "SELECT count(*) FROM MyDb WHERE date = '$day'")" = 0 ] ||
    fail "the question's キャンセル stored the text"

# "登録" with a composition open (Anthy drops it when the focus goes) stores the composed text.
xdotool type --delay 80 ha
wait_for "the draft of the second composition" 20 draft_holds "$day"$'\n'"あめは"
click_at "$wid" $(insert_btn)
wait_for "the composed text stored" 20 rows_are "$diary" "$day" $'あめは\n'
reader expect-text 日記 "あめは"
wait_for "the draft to go once the text is stored" 10 test ! -e "$draft"

# Two conversions, each committed with Return, undo in two steps.
click_at "$wid" $(editor_point)
xdotool key --clearmodifiers ctrl+End
xdotool type --delay 80 ame
wait_for "the draft of the first conversion's reading" 20 draft_holds "$day"$'\n'"あめはあめ"
convert
first=$(editor_text_after "あめは")
xdotool type --delay 80 kasa
wait_for "the draft of the second conversion's reading" 20 draft_holds "$day"$'\n'"${first}かさ"
convert
second=$(editor_text_after "$first")
[ "${second:0:${#first}}" = "$first" ] && [ ${#second} -gt ${#first} ] ||
    fail "the second conversion did not follow the first: '$first', then '$second'"
xdotool key ctrl+z
reader expect-text 日記 "$first"
xdotool key ctrl+z
reader expect-text 日記 "あめは"

# A click in the editor while composing, as to mend an earlier word: the composition stays in
# the text (Anthy drops it when the editor resets the input method on the press), and Ctrl+S
# then stores it.
xdotool type --delay 80 yuki
wait_for "the draft of the composition before the click" 20 draft_holds "$day"$'\n'"あめはゆき"
click_at "$wid" $(editor_point)
reader expect-text 日記 "あめはゆき"
reader expect-status "未登録"
xdotool key --clearmodifiers ctrl+s
wait_for "the clicked composition stored" 20 rows_are "$diary" "$day" $'あめはゆき\n'

# While composing, Ctrl+H is Anthy's Backspace and opens no history; Ctrl+S, which Anthy leaves
# alone, stores the text with the composition.
xdotool type --delay 80 ame
wait_for "the draft of a composition to take back" 20 draft_holds "$day"$'\n'"あめはゆきあめ"
xdotool key --clearmodifiers ctrl+h
wait_for "Anthy's Backspace in the composition" 20 draft_holds "$day"$'\n'"あめはゆきあ"
no_window '^履歴$' || fail "Ctrl+H opened the history while composing"
xdotool key --clearmodifiers ctrl+s
wait_for "the composition stored by Ctrl+S" 20 rows_are "$diary" "$day" $'あめはゆきあ\n'

# A date typed with kana input on comes in full-width forms with a long-vowel mark for the
# hyphen; the field reads it, shows it in ASCII, and the listing takes it as its first day.
click_at "$wid" $(list_btn)
lw=$(window_id '^一覧表示$')
focus_window "$lw"
xdotool mousemove --window "$lw" 80 37 click 1
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 80 "$week_ago"
xdotool key Return
wide=$(printf %s "$week_ago" | sed 'y/0123456789-/０１２３４５６７８９ー/')
reader expect-text "表示期間 開始日" "$wide"
xdotool key Return
reader expect-text "表示期間 開始日" "$week_ago"
xdotool mousemove --window "$lw" 373 36 click 1
weekdays=(日 月 火 水 木 金 土)
header() { echo "**  $1 ( ${weekdays[$(date -d "$1" +%w)]}曜 ) **"; }
reader expect-text 一覧 "$(header "$week_ago")"$'\na week ago\n\n\n'"$(header "$day")"$'\nあめはゆきあ\n\n\n'
echo "input method: ok"
