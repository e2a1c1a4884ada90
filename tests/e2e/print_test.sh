#!/usr/bin/env bash
# Printing the listing with real input: Ctrl+P in the listing window, Return in GTK's print
# dialog, and the PDF that it proposes in the home folder holds the listing's text.
source "$(dirname "$0")/lib/common.sh"

home=$(make_home diary)
open_listing "$home"
# The window opens on the range from the same day a month back (the month's last day at most).
first=$(/usr/bin/python3 -c '
import calendar, datetime
t = datetime.date.today()
y, m = (t.year, t.month - 1) if t.month > 1 else (t.year - 1, 12)
print(t.replace(year=y, month=m, day=min(t.day, calendar.monthrange(y, m)[1])))')
# pdftotext sets glyphs that stand close without a blank: the texts are compared without any.
compact() { tr -d ' \n\f\t'; }
expected=$(printf '%s\n' "$first 〜 $day" "**  $yesterday ( $(weekday "$yesterday")曜 ) **" \
    "line one" "二行目" "**  $day ( $(weekday "$day")曜 ) **" "today's entry" "1 / 1" | compact)

focus_window "$list"
click_at "$list" 373 36
pdf="$HOME/zorvik-$first-$day.pdf"

focus_window "$list"
xdotool key ctrl+p
dialog=$(window_id '^Print$')
# The dialog takes Return once it has found its printers and chosen one: until then, Return
# does nothing.
deadline=$((SECONDS + 60))
until no_window '^Print$'; do
    [ $SECONDS -lt $deadline ] || fail "the print dialog never printed"
    focus_window "$dialog"
    xdotool key Return
    for _ in $(seq 20); do no_window '^Print$' && break; sleep 0.05; done
done
pdf_ready() { pdftotext -enc UTF-8 "$pdf" "$scratch/printed.txt"; }
wait_for "the printed file $pdf" 30 pdf_ready
printed=$(compact <"$scratch/printed.txt")
[ "$printed" = "$expected" ] || fail "the PDF reads '$printed', not '$expected'"
visible_window '^一覧表示$' >/dev/null || fail "the listing window closed"

close_window "$list"
close_window "$wid"
wait_for "the program to end" 10 process_gone "$last_pid"
echo "print: ok"
