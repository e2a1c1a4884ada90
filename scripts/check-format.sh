#!/usr/bin/env bash
# Checks that every C++ source of the tree is formatted as the repo's .clang-format says, with
# Debian 12's clang-format 14 (other versions format some constructs differently). Prints the
# files that differ and exits 1 when there are any; `--fix` reformats them in place instead.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
format=$(command -v clang-format-14) ||
    { echo "check-format.sh: clang-format-14 is missing (Debian package clang-format-14)" >&2; exit 1; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) | sort)
fi
if [ "${1:-}" = --fix ]; then
    "$format" -i "${files[@]}"
    exit 0
fi
# One run for the whole tree; each mis-formatted place is reported as "FILE:LINE:COL: error: ...".
status=0
report=$("$format" --dry-run --Werror "${files[@]}" 2>&1) || status=$?
mapfile -t bad < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' \
    <<<"$report" | sort -u)
if [ "$status" != 0 ] && [ ${#bad[@]} -eq 0 ]; then
    echo "$report" >&2
    exit 1
fi
if [ ${#bad[@]} -gt 0 ]; then
    echo "Not formatted as .clang-format says (fix with: bash scripts/check-format.sh --fix):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "Formatting: ${#files[@]} files as .clang-format says."
