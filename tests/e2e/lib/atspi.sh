# Sourced after common.sh by the tests that read the program through the accessibility bus: the
# accessibility bus and its registry on the session bus of the test's own (common.sh), and the
# program started with the toolkit's accessibility bridge. The bus launcher ends the
# accessibility bus it started when it is asked to end.
unset NO_AT_BRIDGE
export GTK_MODULES=gail:atk-bridge

bus_pids=()
stop_buses() {
    for p in "${bus_pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${bus_pids[@]}"; do wait "$p" 2>/dev/null || true; done
    cleanup
}
trap stop_buses EXIT
/usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 >"$scratch/launcher.log" 2>&1 &
bus_pids=($! "${bus_pids[@]}")
wait_for "the accessibility bus" 10 xprop -root AT_SPI_BUS
/usr/libexec/at-spi2-registryd >"$scratch/registryd.log" 2>&1 &
bus_pids=($! "${bus_pids[@]}")

reader() { /usr/bin/python3 "$top/tests/e2e/a11y_reader.py" "$last_pid" "$@"; }
