#!/usr/bin/env bash
# Builds Zorvik, installs it into a folder of its own (by default under ~/.local; the diary lives
# beside the installed program, so rebuilding or cleaning the build never touches it) and starts
# it. Without an X display it starts it under a virtual one, saves a screenshot and says where.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
build="${ZORVIK_BUILD_DIR:-$top/build/release}"
prefix="${ZORVIK_PREFIX:-$HOME/.local}"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
cmake --install "$build" --prefix "$prefix" >/dev/null
program="$prefix/lib/zorvik/zorvik"
echo "Zorvik is installed in $prefix/lib/zorvik (its diary, Vekta.db, and settings, Zorvik.ini, live there)."
if [ -n "${DISPLAY:-}" ]; then
    exec "$program"
fi
shot="${ZORVIK_SCREENSHOT:-$top/build/zorvik-screenshot.png}"
mkdir -p "$(dirname "$shot")"
ZORVIK_WM=1 "$top/scripts/with-display.sh" bash -c '
    set -e
    source "$3"
    "$1" & pid=$!
    wid=$(await_window "^Zorvik$" 10) || { echo "the window did not appear" >&2; kill $pid; exit 1; }
    await_drawn "$wid"
    import -window "$wid" "$2"
    echo "No X display: Zorvik ran under Xvfb; screenshot saved to $2"
    kill $pid; wait $pid 2>/dev/null || true
' _ "$program" "$shot" "$top/scripts/lib/x11.sh"
