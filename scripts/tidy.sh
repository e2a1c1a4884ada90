#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy on every source file of src/, from the
# compile commands of a configured build (default build/release). Exits 1 on any finding.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$top/build/release}"
[ -f "$build/compile_commands.json" ] || { echo "no compile_commands.json in $build" >&2; exit 1; }
# The compiler's warnings are the build's (GCC's, fatal there): clang's reading of the same
# options (its -Wconversion also warns of changes of sign) and the options that it does not
# know are no finding here.
exec run-clang-tidy-14 -quiet -p "$build" -j"$(nproc)" -extra-arg=-Wno-unknown-warning-option \
    -extra-arg=-Wno-sign-conversion "^$top/src/.*\\.cpp$"
