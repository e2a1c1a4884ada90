#!/usr/bin/env bash
# A day's history on the installed program: a change and a delete, a new start, Ctrl+H lists
# both earlier texts, and a text found only in a daily copy under the copy's date (read through
# the accessibility bus); "編集欄に戻す" puts a version back into the editor and "登録" stores it.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/atspi.sh"

home=$(make_home diary)
day=$(today)
yesterday=$(date -d yesterday +%Y-%m-%d)
seed_diary "$home/Vekta.db" "$day" $'first\n'
mkdir "$home/backups"
seed_diary "$home/backups/Vekta-$yesterday.db" "$day" $'only in a copy\n'

start "$home/zorvik"
wid=$(window_id '^Zorvik$')
xdotool windowfocus --sync "$wid"
reader expect-text "日記" $'first\n'
type_over_editor "$wid" 'second'
click_at "$wid" $(post_btn)
wait_for "the changed entry" 20 rows_are "$home/Vekta.db" "$day" $'second\n'
click_at "$wid" $(del_btn)
wait_for "the deleted entry" 20 no_rows "$home/Vekta.db"
# (The shell drops the last line feed of what the command prints.)
kept=$(sql "$home/Vekta-history.db" "SELECT group_concat(action || ':' || diary, '|') FROM Versions")
[ "$kept" = $'変更:first\n|削除:second' ] || fail "the history holds: $kept"
close_window "$wid"
wait_for "the program to end" 20 process_gone "$last_pid"

start "$home/zorvik"
wid=$(window_id '^Zorvik$')
xdotool windowfocus --sync "$wid"
reader expect-text "日記" ""
xdotool key --clearmodifiers ctrl+h
history=$(window_id '^履歴$')
xdotool windowfocus --sync "$history"
reader expect-cells "履歴の一覧" "削除" "second"
reader expect-cells "履歴の一覧" "変更" "first"
reader expect-cells "履歴の一覧" "$yesterday" "バックアップ" "only in a copy"
# The list has the focus on its newest row; the first text is the second row.
xdotool key Down
reader expect-text "選んだ版の内容" $'first\n'
reader press "編集欄に戻す"
wait_for "the history window to close" 20 no_window '^履歴$'
reader expect-text "日記" $'first\n'
xdotool windowfocus --sync "$wid"
click_at "$wid" $(insert_btn)
wait_for "the text stored again" 20 rows_are "$home/Vekta.db" "$day" $'first\n'

# The copy's text, chosen with Return on its row, goes into the editor in the same way.
xdotool key --clearmodifiers ctrl+h
history=$(window_id '^履歴$')
xdotool windowfocus --sync "$history"
reader expect-cells "履歴の一覧" "$yesterday" "バックアップ" "only in a copy"
xdotool key Down Down Down
reader expect-text "選んだ版の内容" $'only in a copy\n'
xdotool key Return
wait_for "the history window to close" 20 no_window '^履歴$'
reader expect-text "日記" $'only in a copy\n'
# One step of the editor's undo history: Ctrl+Z takes it back to the stored text.
xdotool windowfocus --sync "$wid"
xdotool key --clearmodifiers ctrl+z
reader expect-text "日記" $'first\n'
close_window "$wid"
wait_for "the program to end" 20 process_gone "$last_pid"
echo "history: ok"
