#!/usr/bin/env bash
# Runs a command under an X server of its own at an exact density (default 96 dpi), with a
# window manager when ZORVIK_WM=1. The server goes when the command ends.
set -euo pipefail
dpi="${ZORVIK_DPI:-96}"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
# -noreset keeps the density resource alive between clients.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -dpi "$dpi" -nolisten tcp -noreset 3>"$work/display" \
    2>"$work/xvfb.log" &
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
echo "Xft.dpi: $dpi" | xrdb -merge
if [ "${ZORVIK_WM:-0}" = 1 ]; then
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    # Until the window manager has shown a window of ours, a window mapped may never appear.
    if ! /usr/bin/python3 "$(dirname "$0")/lib/await_wm.py" 120; then
        echo "the window manager took no window in within 120 s" >&2
        cat "$work/openbox.log" >&2
        exit 1
    fi
fi
status=0
"$@" || status=$?
# A failing command may owe its failure to the server or the window manager: their logs go with it.
if [ "$status" != 0 ]; then
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log"):"; tail -n 40 "$log"; } >&2
    done
fi
exit "$status"
