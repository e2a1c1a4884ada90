#!/usr/bin/env bash
# The search window on the installed program: Ctrl+F opens it beside the main window, clear of
# the calendar; typed words find their days (read through the accessibility bus), full-width
# letters find their ASCII forms, and activating a row shows that day's entry in the main
# window, which comes to the front while the search window stays where it is.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/atspi.sh"

entry=$'saw a heron\nthen a long walk home\n'
home=$(make_home diary)
seed_diary "$home/Vekta.db" 2021-10-24 $'Morning\nA long walk by the river\n' \
    2021-10-25 $'Stayed in\n' 2021-10-26 $'abc and more\n' 2021-10-27 "$entry"

start "$home/zorvik"
wid=$(window_id '^Zorvik$')
xdotool windowfocus --sync "$wid"
xdotool key ctrl+f
search=$(window_id '^検索$')

# Beside the main window, so that the calendar at its left stays in view.
read -r mx my mw mh < <(client_geometry "$wid")
read -r sx sy sw sh < <(client_geometry "$search")
[ "$sx" -ge $((mx + mw)) ] || [ $((sx + sw)) -le "$mx" ] ||
    fail "the search window ($sx,$sy ${sw}x$sh) covers the main window ($mx,$my ${mw}x$mh)"

xdotool windowfocus --sync "$search"
xdotool type --delay 30 'WALK'
reader expect-cells "検索結果" "2021-10-27 (水)" "then a long walk home" "2021-10-24 (日)" \
    "A long walk by the river"

# Full-width letters, as an input method gives them, find their ASCII forms.
xdotool key --clearmodifiers ctrl+a
paste_text 'ＡＢＣ'
xdotool key Return
reader expect-cells "検索結果" "2021-10-26 (火)" "abc and more"

# Two words in the reverse order of the entry, on two of its lines, find their day.
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 30 'home heron'
xdotool key Return
reader expect-cells "検索結果" "2021-10-27 (水)" "saw a heron"

# Down moves from the text into the results, Return activates the row: the main window shows it
# and comes to the front; the search window stays where it was.
xdotool key Down Return
reader expect-text "日記" "$entry"
reader expect-calendar "Wednesday, October 27, 2021, has an entry"
main_is_active() { [ "$(xdotool getactivewindow)" = "$wid" ]; }
wait_for "the main window to come to the front" 10 main_is_active
read -r ax ay _ _ < <(client_geometry "$search")
[ "$ax $ay" = "$sx $sy" ] || fail "the search window moved from $sx,$sy to $ax,$ay"

close_window "$wid"
wait_for "the program to end" 10 process_gone "$last_pid"
echo "search: ok"
