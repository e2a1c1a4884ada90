# Sourced after common.sh by the tests that read the program through the accessibility bus: a
# session bus, the accessibility bus and its registry, all of the calling test's own, and the
# program started with the toolkit's accessibility bridge. The bus launcher ends the
# accessibility bus it started when it is asked to end.
unset NO_AT_BRIDGE
export GTK_MODULES=gail:atk-bridge
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

bus_pids=()
stop_buses() {
    for p in "${bus_pids[@]}"; do kill "$p" 2>/dev/null || true; done
    cleanup
}
trap stop_buses EXIT
dbus-daemon --session --nofork --print-address=3 3>"$scratch/bus" 2>"$scratch/dbus.log" &
bus_pids=($! "${bus_pids[@]}")
wait_for "the session bus" 10 test -s "$scratch/bus"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$scratch/bus")
/usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 >"$scratch/launcher.log" 2>&1 &
bus_pids=($! "${bus_pids[@]}")
wait_for "the accessibility bus" 10 xprop -root AT_SPI_BUS
/usr/libexec/at-spi2-registryd >"$scratch/registryd.log" 2>&1 &
bus_pids=($! "${bus_pids[@]}")

reader() { /usr/bin/python3 "$top/tests/e2e/a11y_reader.py" "$last_pid" "$@"; }
