#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers, the whole
# platform layer instrumented for coverage) and runs each for a given time, at most two at once.
# New inputs go to a scratch corpus; with --merge the stored corpus in fuzz/corpus is replaced by
# the smallest set of inputs that covers every edge either reached.
#
#   scripts/fuzz.sh [--merge] [--seconds N] [--jobs N] [target ...]
#
# Targets: ini_file ini_value date_field stored_date editor_lines (default: all). Logs and
# crash inputs are kept in the build folder's fuzz-runs/ (ZORVIK_FUZZ_BUILD_DIR, default
# build/fuzz).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${ZORVIK_FUZZ_BUILD_DIR:-$top/build/fuzz}"
seconds=600
jobs=2
merge=0
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
    --merge) merge=1 ;;
    --seconds) seconds="$2"; shift ;;
    --jobs) jobs="$2"; shift ;;
    -h | --help) sed -n '2,12p' "$0"; exit 0 ;;
    *) targets+=("$1") ;;
    esac
    shift
done
[ ${#targets[@]} -gt 0 ] || targets=(ini_file ini_value date_field stored_date editor_lines)

cxx=$(command -v clang++-14 || command -v clang++) || { echo "clang++ is needed" >&2; exit 1; }
cc=$(command -v clang-14 || command -v clang) || { echo "clang is needed" >&2; exit 1; }
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
    -DZORVIK_SANITIZE=ON -DZORVIK_FUZZ=ON -DZORVIK_WERROR=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]/#/fuzz_}"

runs="$build/fuzz-runs"
mkdir -p "$runs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_one() {
    local target=$1 corpus="$runs/$1/corpus" artifacts="$runs/$1/artifacts/"
    mkdir -p "$corpus" "$artifacts"
    local rc=0
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$artifacts" "$corpus" "$top/fuzz/corpus/$target" \
        >"$runs/$target.log" 2>&1 || rc=$?
    echo "$rc" >"$runs/$target.rc"
    echo "$target: exit $rc," \
        "$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$runs/$target.log" | grep -o '[0-9]*$') runs"
}

rm -f "$runs"/*.rc
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    run_one "$target" &
done
wait
failed=0
for target in "${targets[@]}"; do
    [ "$(cat "$runs/$target.rc" 2>/dev/null)" = 0 ] || { echo "$target failed: see $runs/$target.log"; failed=1; }
done

if [ "$merge" = 1 ] && [ "$failed" = 0 ]; then
    for target in "${targets[@]}"; do
        stored="$top/fuzz/corpus/$target"
        merged="$runs/$target/merged"
        rm -rf "$merged" && mkdir -p "$merged"
        # Edges only, not hit counts: the same coverage from a corpus a tenth the size.
        "$build/fuzz/fuzz_$target" -merge=1 -use_counters=0 "$merged" "$stored" "$runs/$target/corpus" \
            >"$runs/$target.merge.log" 2>&1
        rm -f "$stored"/* && cp "$merged"/* "$stored"/
        echo "$target: stored corpus now $(ls "$stored" | wc -l) inputs"
    done
fi
exit $failed
