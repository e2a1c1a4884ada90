#!/usr/bin/env bash
# Builds the program and its benchmarks for release, seeds a diary of a century of daily
# entries, runs every benchmark under an X server of its own and prints each case's ratio to
# the bare libraries doing the same work. Exits 1 when a case fails to run or a ratio does not
# hold.
#
#   ZORVIK_BENCH_ENTRIES   entries in the diary (default 36500, one a day up to today)
#   ZORVIK_BENCH_SAMPLES   samples per case (default: each case's own, 7 to 41)
#   ZORVIK_BENCH_DISPLAY   an X display to use instead of starting one (e.g. :75)
#   ZORVIK_BUILD_DIR       the release build (default build/bench)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${ZORVIK_BUILD_DIR:-$top/build/bench}"
results="$build/bench-results"

if [ "${1:-}" != --run ]; then
    "$top/scripts/install-deps.sh"
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZORVIK_BENCH=ON -DZORVIK_TESTS=OFF \
        >/dev/null
    cmake --build "$build" -j"$(nproc)" --target zorvik zorvik_seed zorvik_floor_app zorvik_probe \
        bench_startup bench_calendar bench_listing bench_search bench_backup bench_history \
        bench_years
    mkdir -p "$results"
    rm -f "$results"/*.json
    "$build/bench/zorvik_seed" "$results/Vekta.db" "${ZORVIK_BENCH_ENTRIES:-36500}"
    # Written back now, so that the first timed runs do not share the disk with it.
    sync "$results/Vekta.db"
    # As in the test command: every process of the run carries its mark, so that what a
    # benchmark cut short by its timeout left (a bus, the portals it started, their mounts) is
    # found and ended after the run, and fails it.
    ZORVIK_TEST_RUN=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-bench.XXXXXXXX")
    export ZORVIK_TEST_RUN TMPDIR="$ZORVIK_TEST_RUN"
    status=0
    if [ -n "${ZORVIK_BENCH_DISPLAY:-}" ]; then
        DISPLAY="$ZORVIK_BENCH_DISPLAY" "$0" --run || status=$?
    else
        "$top/scripts/with-display.sh" "$0" --run || status=$?
    fi
    if "$top/scripts/with-session.py" --check "$ZORVIK_TEST_RUN"; then
        rm -rf "$ZORVIK_TEST_RUN"
    else
        status=1
    fi
    exit "$status"
fi

args=(--zorvik_diary="$results/Vekta.db" --zorvik_entries="${ZORVIK_BENCH_ENTRIES:-36500}")
[ -n "${ZORVIK_BENCH_SAMPLES:-}" ] && args+=(--zorvik_samples="$ZORVIK_BENCH_SAMPLES")
status=0
for name in startup calendar listing search backup history years; do
    # A binary that hangs (a dialog that nobody answers) is stopped, and its cases that did not
    # finish are reported as not run, instead of holding up the rest for good.
    # Each with a session bus of its own that leaves nothing behind (scripts/with-session.py).
    timeout --kill-after=10 900 "$top/scripts/with-session.py" "$build/bench/bench_$name" "${args[@]}" \
        --benchmark_out="$results/$name.json" --benchmark_out_format=json || status=1
done

python3 "$top/scripts/bench_report.py" "$results" || status=1
exit $status
