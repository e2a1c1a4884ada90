# What the scripts and the end-to-end tests share for running the program under X: finding a
# window by its exact title, waiting until it has drawn, seeding a diary and its history, and a
# faked clock. Source it; it sets no shell options of its own.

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

# use_faked_clock WHEN: from here on, programs started from this (sub)shell run on a clock that
# libfaketime fakes, WHEN as FAKETIME reads it ("@2021-03-31 10:00:00" starts there and runs on,
# "2021-10-24 10:00:00" stays there, "+90" runs 90 s ahead); fails, saying why, without the
# library (Debian package faketime). The library is preloaded into the program itself: the
# faketime wrapper would fork, so that a kill reached the wrapper, and a wrapper killed with
# SIGKILL leaves a semaphore behind that makes a later wrapper of the same pid fail to start the
# program. Only the clock is faked, not the times of files (NO_FAKE_STAT): a program that saw
# every font folder's time shifted would have fontconfig scan every font again and write the
# machine's font caches anew with those times, so that every start on the real clock after it
# scanned them all again, behind the caches' locks, one start after another: seconds each, and on
# a busy machine longer than any wait for a window. Every script and test that fakes the clock
# goes through here.
for faketime_lib in /usr/lib/*/faketime/libfaketimeMT.so.1; do break; done
use_faked_clock() {
    if [ ! -e "$faketime_lib" ]; then
        echo "no $faketime_lib (Debian package faketime)" >&2
        return 1
    fi
    export LD_PRELOAD="$faketime_lib" FAKETIME="$1" NO_FAKE_STAT=1
    # The sanitizers' runtime need not come first among the preloaded libraries.
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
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
