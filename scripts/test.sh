#!/usr/bin/env bash
# Builds Zorvik with warnings fatal and the address and undefined-behaviour sanitizers, and runs
# every test: display-free, in-process under an X server of its own, and end to end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
build="${ZORVIK_BUILD_DIR:-$top/build/test}"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DZORVIK_WERROR=ON -DZORVIK_SANITIZE=ON \
    -DZORVIK_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
# Every process of the run carries its mark, so that the check after it finds what a test left
# running (or mounted, under the run's temporary folder), and nothing of any other run.
ZORVIK_TEST_RUN=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-run.XXXXXXXX")
export ZORVIK_TEST_RUN TMPDIR="$ZORVIK_TEST_RUN"
status=0
"$top/scripts/with-display.sh" \
    ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600 "$@" || status=$?
"$top/scripts/with-session.py" --check "$ZORVIK_TEST_RUN" || status=1
[ "$status" != 0 ] || rm -rf "$ZORVIK_TEST_RUN"
exit "$status"
