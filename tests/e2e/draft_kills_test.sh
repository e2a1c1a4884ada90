#!/usr/bin/env bash
# Reliability of the draft: the installed program killed with SIGKILL 40 times at random moments
# while text is typed and drafts are written. After every kill the draft that the next start
# takes holds the text of one moment whole: what the last start restored followed by a beginning of what was typed since,
# never a mixture of two writes; Vekta.db is never changed by a draft. ZORVIK_DRAFT_KILLS and
# ZORVIK_KILL_SEED change the count and repeat a run.
source "$(dirname "$0")/lib/common.sh"

kills=${ZORVIK_DRAFT_KILLS:-40}
seed=${ZORVIK_KILL_SEED:-$RANDOM}
RANDOM=$seed
echo "seed $seed"
day=$(today)
home=$(make_home diary)
diary="$home/Vekta.db"
seed_diary "$diary"
sum_before=$(md5sum <"$diary")
draft="$home/Vekta-draft.txt"

# The draft's text, after its day line.
draft_text() { draft_of "$draft" | tail -c +12; }

expected=""
late=0
for round in $(seq "$kills"); do
    start "$home/zorvik"
    wid=$(window_id '^Zorvik$')
    xdotool windowfocus --sync "$wid"
    wait_for "the restored text in round $round" 30 editor_shows "$wid" "$expected"
    click_at "$wid" $(editor_point)
    xdotool key --clearmodifiers ctrl+End
    chunk=$(printf 'r%02d-' "$round")$(head -c 60 /dev/zero | tr '\0' 'x')
    xdotool type --delay 20 "$chunk" &
    typist=$!
    # Killed at a random moment from 0.3 s to 3.3 s into the typing.
    wait_ms=$((300 + RANDOM % 3000))
    sleep "$((wait_ms / 1000)).$(printf %03d $((wait_ms % 1000)))"
    kill -KILL "$last_pid"
    kill "$typist" 2>/dev/null || true
    wait "$typist" 2>/dev/null || true
    wait_for "the killed program to end" 10 process_gone "$last_pid"
    got=$(draft_text; echo x)
    got=${got%x}
    # One whole moment: the restored text and a beginning of this round's typing.
    [ "${got:0:${#expected}}" = "$expected" ] ||
        fail "round $round: the draft does not begin with the restored text: '$got'"
    typed=${got:${#expected}}
    [ "$typed" = "${chunk:0:${#typed}}" ] ||
        fail "round $round: the draft is no moment of the typing: '$typed'"
    [ "$(draft_of "$draft" | head -c 11 | od -An -c | tr -d " ")" = "$(printf "%s\n" "$day" | od -An -c | tr -d " ")" ] || [ -z "$got" ] ||
        fail "round $round: the draft names another day"
    # Typing that went on for three seconds has reached the draft (written within one, with room for a loaded machine).
    [ -n "$typed" ] || [ "$wait_ms" -lt 3000 ] || fail "round $round: nothing of $wait_ms ms of typing in the draft"
    [ -z "$typed" ] && late=$((late + 1))
    [ "$(md5sum <"$diary")" = "$sum_before" ] || fail "round $round: Vekta.db changed"
    expected=$got
done
echo "draft kills: $kills kills, $late before the first write of their round, ${#expected} characters kept; ok"
