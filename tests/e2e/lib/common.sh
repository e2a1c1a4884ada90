# Shared by the end-to-end tests: each runs the installed program, copied into a scratch folder,
# under an X server and window manager of its own, and drives it with real X input.
set -euo pipefail

top="${ZORVIK_TEST_SOURCE:?}"
prefix="${ZORVIK_E2E_PREFIX:?}"
installed="$prefix/lib/zorvik/zorvik"
source "$top/scripts/lib/x11.sh"

# Re-run the calling script with a session of its own (a bus, a runtime folder: nothing of them
# outlives it) and under its own display, once.
if [ -z "${ZORVIK_SESSION:-}" ]; then
    exec "$top/scripts/with-session.py" "$0" "$@"
fi
if [ -z "${ZORVIK_E2E_DISPLAY:-}" ]; then
    ZORVIK_E2E_DISPLAY=1 ZORVIK_WM="${ZORVIK_WM:-1}" exec "$top/scripts/with-display.sh" "$0" "$@"
fi

# A key held past the server's delay repeats: on a busy machine xdotool's release can come that
# late, and one Return typed two line feeds into an entry. The tests press keys, never hold them.
xset r off 2>/dev/null || true

scratch=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT
export HOME="$scratch/home"
mkdir -p "$HOME"
export ASAN_OPTIONS="detect_leaks=0"
export NO_AT_BRIDGE=1

fail() {
    echo "FAIL: $*" >&2
    report_state >&2 || true
    exit 1
}

# What a failure leaves in the log: the last start's output, the rows of the diary that a test
# names in `diary`, the program's windows and their map state, and where each program still
# running is waiting.
report_state() {
    echo "--- output of the last start:"
    tail -n 40 "$scratch/program.log" 2>/dev/null || true
    if [ -n "${diary:-}" ] && [ -f "$diary" ]; then
        echo "--- the rows of $diary (date, text as hex):"
        sqlite3 "$diary" "SELECT date, hex(diary) FROM MyDb ORDER BY ID" 2>&1 || true
    fi
    echo "--- windows named like the program:"
    local id
    for id in $(xdotool search --name zorvik 2>/dev/null); do
        echo "$id \"$(xdotool getwindowname "$id" 2>/dev/null)\" $(xwininfo -id "$id" 2>/dev/null |
            awk '/Map State:/{print $NF}')"
        # Whether the window manager took the window in (a frame of its own as the parent, a
        # WM_STATE) or never saw its request to be mapped (the root as the parent, no WM_STATE).
        xwininfo -tree -id "$id" 2>/dev/null | awk '/Root window id:|Parent window id:/{print "    " $0}'
        xprop -id "$id" WM_STATE _NET_WM_STATE WM_HINTS 2>/dev/null | sed 's/^/    /'
    done
    local p
    for p in $(pgrep -x openbox 2>/dev/null); do
        [ "$(tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -x "DISPLAY=$DISPLAY")" ] || continue
        echo "--- the window manager, process $p, state $(awk '{print $3}' "/proc/$p/stat"), in $(cat "/proc/$p/wchan")"
        if command -v gdb >/dev/null; then
            timeout 60 gdb -p "$p" -batch -ex 'bt 30' 2>/dev/null | grep '^#' || true
        fi
    done
    for p in "${pids[@]}"; do
        [ -d "/proc/$p" ] || continue
        echo "--- process $p, state $(awk '{print $3}' "/proc/$p/stat"), in $(cat "/proc/$p/wchan")"
        if command -v gdb >/dev/null; then
            timeout 60 gdb -p "$p" -batch -ex 'thread apply all bt 30' 2>/dev/null | grep '^#' || true
        fi
    done
}

# wait_for DESCRIPTION SECONDS COMMAND...: polls every 50 ms until COMMAND succeeds.
wait_for() {
    local what=$1 seconds=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || fail "timed out waiting for $what"
        sleep 0.05
    done
}

# A copy of the installed program in a folder of its own: its diary home for one test.
make_home() {
    local dir="$scratch/$1"
    mkdir -p "$dir"
    cp "$installed" "$dir/zorvik"
    echo "$dir"
}

# start PROGRAM [DIR]: starts it from DIR (default: a neutral working folder) and records its pid.
start() {
    local program=$1 cwd=${2:-$scratch}
    (cd "$cwd" && exec "$program") >"$scratch/program.log" 2>&1 &
    pids+=($!)
    last_pid=$!
}

# start_at TIME PROGRAM [DIR]: as start, on a clock that starts at TIME ("2021-03-31 10:00:00")
# and runs on from there (use_faked_clock, scripts/lib/x11.sh).
start_at() {
    local time=$1 program=$2 cwd=${3:-$scratch}
    (cd "$cwd" && use_faked_clock "@$time" && exec "$program") >"$scratch/program.log" 2>&1 &
    pids+=($!)
    last_pid=$!
}

# window_id TITLE_REGEX [SECONDS]: waits for a visible window and prints its id. A window comes
# within a second or two under the sanitizers; the default leaves room for a machine that stalls.
window_id() {
    local title=$1 seconds=${2:-60}
    wait_for "a window named $title" "$seconds" visible_window "$title"
    visible_window "$title"
}

# Absolute position and size of a window's client area, as "x y w h".
client_geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
        /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'
}

click_at() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

sql() { sqlite3 "$1" "$2"; }

# Closes a window the way its title-bar button does.
close_window() { /usr/bin/python3 "$top/tests/e2e/lib/wm_delete.py" "$1"; }

process_gone() { ! kill -0 "$1" 2>/dev/null; }

# Main window client coordinates of the controls, for the default 680 x 300 window at 96 dpi.
calendar_today_row() { echo "128 262"; }
insert_btn() { echo "326 21"; }
del_btn() { echo "414 21"; }
post_btn() { echo "502 21"; }
list_btn() { echo "629 21"; }
editor_point() { echo "450 150"; }

today() { date +%Y-%m-%d; }

# weekday DAY: DAY's day of the week as the listing heads a day, 日 to 土.
weekday() {
    local names=(日 月 火 水 木 金 土)
    echo "${names[$(date -d "$1" +%w)]}"
}

# open_listing HOME: seeds HOME's diary with two days, yesterday's entry of two lines and today's
# of one (their dates in `yesterday` and `day`), starts the program and opens the listing window
# with the main window's button; `wid` is the main window's id, `list` the listing window's.
open_listing() {
    yesterday=$(date -d yesterday +%Y-%m-%d)
    day=$(today)
    seed_diary "$1/Vekta.db" "$yesterday" $'line one\n二行目\n' "$day" $'today\'s entry\n'
    start "$1/zorvik"
    wid=$(window_id '^Zorvik$')
    xdotool windowfocus --sync "$wid"
    click_at "$wid" $(list_btn)
    list=$(window_id '^一覧表示$')
}

# Puts a text on the clipboard and pastes it where the focus is: typed Japanese can drop
# characters. The clipboard's owner (lib/paste_once.py) answers the one paste and ends, and the
# paste waits for that: the text has then been sent to the program ahead of any later input, so
# that a select-all and copy right after it can no longer take the clipboard from under the
# paste, nor a selection made meanwhile be replaced by it.
paste_text() {
    /usr/bin/python3 "$top/tests/e2e/lib/paste_once.py" "$1" 60 >"$scratch/paste.out" \
        2>"$scratch/paste.err" &
    local owner=$!
    pids+=("$owner")
    owns() { grep -q owner "$scratch/paste.out"; }
    wait_for "the clipboard to hold the text to paste" 30 owns
    xdotool key --clearmodifiers ctrl+v
    wait_for "the program to take the pasted text" 60 process_gone "$owner"
    wait "$owner" || fail "the paste failed: $(cat "$scratch/paste.err")"
}

# Prints the text of the text area under x,y of a window through the clipboard.
copy_text_area() {
    click_at "$1" "$2" "$3"
    xdotool key --clearmodifiers ctrl+a ctrl+c
    xsel -b -o
}

# text_area_shows WID X Y TEXT: the text area at x,y of the window holds exactly TEXT, read
# through the clipboard, emptied first so that an empty area reads as empty. Poll it with
# wait_for: on a busy machine the copy may come after the first read.
text_area_shows() {
    xsel -b -c
    local shown
    shown=$(copy_text_area "$1" "$2" "$3"; echo x)
    [ "${shown%x}" = "$4" ]
}

# editor_shows WID TEXT: the editor of the main window WID holds exactly TEXT (poll it with
# wait_for, as text_area_shows).
editor_shows() { text_area_shows "$1" $(editor_point) "$2"; }

# type_over_editor WID TEXT: clicks into the editor of the main window WID, selects its whole text
# and types TEXT in its place.
type_over_editor() {
    click_at "$1" $(editor_point)
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 30 "$2"
}

# type_at_editor_end WID TEXT: clicks into the editor of the main window WID and types TEXT after
# the end of its text.
type_at_editor_end() {
    click_at "$1" $(editor_point)
    xdotool key --clearmodifiers ctrl+End
    xdotool type --delay 30 "$2"
}

hex_of() { printf %s "$1" | od -An -tx1 | tr -d ' \n' | tr a-f A-F; }

# rows_are DB DAY TEXT: the diary texts of DAY, joined by "|" in row order, are exactly TEXT.
rows_are() {
    [ "$(sqlite3 "$1" "SELECT hex(group_concat(diary, '|')) FROM (SELECT diary FROM MyDb WHERE date = '$2' ORDER BY ID)")" = "$(hex_of "$3")" ]
}

# no_rows DB: the diary DB holds no row at all.
no_rows() { [ "$(sql "$1" "SELECT count(*) FROM MyDb")" = 0 ]; }

# The draft beside the diary FILE as the program's next start takes it (its day line, a line
# feed, its text), its seal checked: the newest whole of the names a write passes through, or
# with --only FILE's own bytes alone. Prints nothing and fails when there is none.
draft_of() { /usr/bin/python3 "$top/tests/e2e/lib/draft_of.py" "$@"; }

# no_window TITLE_REGEX: no visible window has that whole title.
no_window() { ! visible_window "$1" >/dev/null; }

# Gives a window the keyboard focus through the window manager and waits until it has it.
focus_window() {
    local id=$1
    has_focus() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$id" ]; }
    local deadline=$((SECONDS + 10))
    until has_focus; do
        [ $SECONDS -lt $deadline ] || fail "window $id never got the focus"
        xdotool windowactivate "$id" 2>/dev/null || true
        sleep 0.05
    done
}

# answer_box [KEY...]: answers the message box (the error box, the question, the information
# box: all titled with the program's name) with the keys, by default Return for its default
# button, once it has the focus; waits until it has gone.
answer_box() {
    local box
    box=$(window_id '^zorvik$')
    focus_window "$box"
    if [ $# = 0 ]; then set -- Return; fi
    xdotool key "$@"
    wait_for "the message box to go" 10 no_window '^zorvik$'
}

# Answers the error box with its default button (OK).
answer_error_box() { answer_box Return; }

