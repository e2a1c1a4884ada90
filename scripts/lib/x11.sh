# What the scripts and the end-to-end tests share for the program's windows under X: finding a
# window by its exact title, waiting until it has drawn, and seeding a diary and its history.
# Source it; it sets no shell options of its own.

# seed_diary FILE [DAY TEXT]...: writes FILE anew as a diary holding these entries in this order
# (without any, the table alone). The build's seeding tool writes it, with the statements of
# src/diary.h, so that no script keeps a copy of the table. ZORVIK_SEED names the tool, else it
# is found in ZORVIK_BUILD_DIR (default: build/test).
seed_diary() { seeding_tool --entries "$@"; }

# seed_history FILE [DAY TEXT]...: writes FILE anew as a history file (Vekta-history.db) holding
# these texts as "削除" removed them from their days, in this order. The program's store makes
# it, through the same tool, so that no script keeps a copy of the history's schema either.
seed_history() { seeding_tool --history "$@"; }

seeding_tool() {
    local top
    top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    "${ZORVIK_SEED:-${ZORVIK_BUILD_DIR:-$top/build/test}/bench/zorvik_seed}" "$@"
}

# visible_window TITLE_REGEX: prints the id of a visible window whose whole title matches. xdotool
# matches names without regard to case ("zorvik", the error box, would find "Zorvik"): the name
# is checked again here, exactly.
visible_window() {
    local id
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
        if [[ "$(xdotool getwindowname "$id" 2>/dev/null)" =~ $1 ]]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# await_window TITLE_REGEX SECONDS: polls every 50 ms until such a window is visible, prints its
# id; fails when none comes in time.
await_window() {
    local deadline=$((SECONDS + $2))
    until visible_window "$1"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}

# await_drawn WINDOW_ID: waits until the window has finished drawing, that is until two pictures
# of it in a row are the same (ten seconds at the most).
await_drawn() {
    local prev="" cur
    for _ in $(seq 100); do
        cur=$(import -window "$1" rgb:- 2>/dev/null | md5sum)
        [ "$cur" = "$prev" ] && return 0
        prev=$cur
        sleep 0.1
    done
}
